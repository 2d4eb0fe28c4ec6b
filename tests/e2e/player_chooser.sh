#!/bin/sh
# The photo-puzzle windows in the real player, in a private X server: a
# picture started without a piece count opens the chooser, which comes back
# with the count of an earlier choice (500) and starts the puzzle from the
# keyboard; then "--puzzles" opens the library, which lists that puzzle and
# resumes it with Return. Screenshots are kept in WORKDIR for a look.
# usage: player_chooser.sh PLAYER WORKDIR
set -u
player=$1
work=$2
. "$(dirname "$0")/lib.sh"
e2e_prepare "$work"
XDG_DATA_HOME=$work/data
XDG_CONFIG_HOME=$work/config
export XDG_DATA_HOME XDG_CONFIG_HOME
settings=$work/config/velmora-jigsaw/velmora-jigsaw.conf
fail=0
game=""

convert -size 480x360 -seed 5 plasma:gold-seagreen -blur 0x1 "$work/pic.png" || exit 1
e2e_start_xvfb
trap e2e_cleanup EXIT

# ---- the chooser: 500 pieces remembered from an earlier run
mkdir -p "$(dirname "$settings")"
printf '[PhotoChooser]\nPieces=500\n' >"$settings"
"$player" "$work/pic.png" >>"$work/player.log" 2>&1 &
game=$!
chooser=$(e2e_window "New Puzzle" $game)
[ -n "$chooser" ] || { bad "no chooser for a picture without a piece count"; cat "$work/player.log"; exit 1; }
shot chooser
# a step up and back down on the slider, then Return: "Start puzzle"
xdotool windowfocus --sync "$chooser" key Right key Left key Return
win=$(e2e_window "pic - 0 of [0-9]* joined" $game)
pieces=$(xdotool getwindowname "$win" 2>/dev/null | sed -n 's/^pic - 0 of \([0-9]*\) joined$/\1/p')
if [ -n "$pieces" ] && [ "$pieces" -ge 450 ] && [ "$pieces" -le 550 ]; then
    note "ok   the chooser started $pieces pieces, the grid nearest to 500"
else
    bad "the chooser did not start about 500 pieces (${pieces:-no puzzle})"
    shot started
    exit 1
fi
grep -q "^Pieces=$pieces\$" "$settings" && note "ok   the choice is remembered" ||
    bad "the choice of $pieces pieces was not remembered"
e2e_until 30 test -s "$work/data/velmora-jigsaw/puzzles/pic/puzzle.vjpz" || bad "no save of the new puzzle"
xdotool windowfocus --sync "$win" key ctrl+q
e2e_until 30 sh -c "! kill -0 $game 2>/dev/null" || bad "Ctrl+Q did not close the player"
wait $game 2>/dev/null

# ---- the library: the puzzle listed, Return resumes it
"$player" --puzzles >>"$work/player.log" 2>&1 &
game=$!
library=$(e2e_window "Puzzles" $game)
[ -n "$library" ] || { bad "no puzzle library"; cat "$work/player.log"; exit 1; }
shot library
xdotool windowfocus --sync "$library" key Return
e2e_window "pic - 0 of $pieces joined" $game >/dev/null && note "ok   the library resumed the puzzle" ||
    { bad "the library did not resume the puzzle"; shot resumed; }
exit $fail
