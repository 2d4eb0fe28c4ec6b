#!/bin/sh
# A photo puzzle in the real player, in a private X server: a picture drawn
# here is started with a piece count, a piece is dragged, the player is
# closed and started again on the same picture, which offers the unfinished
# puzzle; it comes back exactly as it was left. Then a move is made and
# the player is ended by SIGTERM, which writes the save once more: the next
# start shows the board as it was. Last the X server goes away under it:
# the save is written once more as the player ends. Then "--puzzles" opens
# the library, which resumes the puzzle; it is played to the finish with
# photo_solve.py, the win is told, and the library lists the puzzle finished.
# Screenshots are kept in WORKDIR for a look.
# usage: player_photo.sh PLAYER WORKDIR
set -u
player=$1
work=$2
here=$(dirname "$0")
. "$here/lib.sh"
e2e_prepare "$work"
XDG_DATA_HOME=$work/data
export XDG_DATA_HOME
save=$work/data/velmora-jigsaw/puzzles/pic/puzzle.vjpz
fail=0

convert -size 480x360 -seed 3 plasma:tomato-royalblue -blur 0x1 "$work/pic.png" || exit 1

e2e_start_xvfb

# start ARG...: the player in the background; sets game (its pid)
start() {
    "$player" "$@" >>"$work/player.log" 2>&1 &
    game=$!
}
trap e2e_cleanup EXIT

# saturated NAME: the ten-pixel cells of screenshot NAME below the menu bar
# that show the picture's colours, one "x y" a line (the look's felt is grey)
saturated() { e2e_colour_cells "$1" 1024x700+0+30 10 70; }

# ---- a new puzzle of 24 pieces
start "$work/pic.png" --pieces 24
win=$(e2e_window "pic - 0 of 24 joined" $game)
[ -n "$win" ] || { bad "no photo puzzle window"; cat "$work/player.log"; exit 1; }
note "ok   the window's title is the picture's name and the progress"
e2e_until 30 test -s "$save" || bad "no save of the new puzzle"
[ -f "$work/data/velmora-jigsaw/puzzles/pic/picture.png" ] || bad "the picture was not copied in"

# grab_and_move CELLS: a point inside a piece and a place to move it to,
# towards the middle of the screen and far enough to leave its old place
grab_and_move() {
    set -- $(e2e_grab_point "$1")
    [ $# -eq 2 ] || return 0
    if [ "$1" -lt 512 ]; then tx=$(($1 + 260)); else tx=$(($1 - 260)); fi
    if [ "$2" -lt 400 ]; then ty=$(($2 + 180)); else ty=$(($2 - 180)); fi
    echo "$1" "$2" "$tx" "$ty"
}

# dealt, and painted: two screenshots in a row alike
dealt() {
    [ -f "$work/dealt.png" ] && cp "$work/dealt.png" "$work/dealt-before.png"
    shot dealt
    saturated dealt >"$work/cells"
    [ "$(wc -l <"$work/cells")" -ge 300 ] && [ -f "$work/dealt-before.png" ] &&
        [ "$(e2e_pixels dealt-before dealt)" -eq 0 ]
}
e2e_within 30 dealt || bad "pieces dealt: only $(wc -l <"$work/cells") cells show the picture"

set -- $(grab_and_move "$work/cells")
if [ $# -lt 4 ]; then
    bad "no piece to grab"
else
    x=$1 y=$2 tx=$3 ty=$4
    cp "$save" "$work/save-before"
    e2e_drag "$x" "$y" "$tx" "$ty"
    arrived() {
        shot dragged
        [ "$(e2e_pixels dealt dragged)" -ge 300 ]
    }
    e2e_within 20 arrived && note "ok   a piece dragged from ($x, $y) to ($tx, $ty)" || bad "drag: nothing arrived"
    saved() { ! cmp -s "$save" "$work/save-before"; }
    e2e_until 10 saved && note "ok   the move was saved" || bad "the move was not saved"
fi

# ---- closed with the menu's key, then started again on the same picture
shot left
xdotool windowfocus --sync "$win" key ctrl+q
e2e_until 30 sh -c "! kill -0 $game 2>/dev/null" || bad "Ctrl+Q did not close the player"
wait $game 2>/dev/null

start "$work/pic.png"
question=$(e2e_window "Confirmation" $game)
if [ -z "$question" ]; then
    bad "no offer to go on with the unfinished puzzle"
    shot no-question
else
    shot question
    xdotool windowfocus --sync "$question" key Return
fi
win=$(e2e_window "pic - 0 of 24 joined" $game)
[ -n "$win" ] || { bad "the puzzle was not resumed"; cat "$work/player.log"; exit 1; }
# the board as it was left; the clock in the status bar may differ
same() {
    shot resumed
    [ "$(e2e_pixels left resumed)" -lt 50 ]
}
e2e_within 30 same && note "ok   resumed exactly as it was left" ||
    bad "the resumed board differs from the one left in $(e2e_pixels left resumed) pixels"
[ "$(ls "$work/data/velmora-jigsaw/puzzles" | wc -l)" -eq 1 ] || bad "resuming made another puzzle"

# ---- a move, then SIGTERM: written once more, nothing lost
saturated resumed >"$work/cells"
set -- $(grab_and_move "$work/cells")
if [ $# -lt 4 ]; then
    bad "after resuming: no piece to grab"
else
    e2e_drag "$1" "$2" "$3" "$4"
    moved() {
        shot moved
        [ "$(e2e_pixels resumed moved)" -ge 200 ]
    }
    e2e_within 20 moved || bad "the drag after resuming moved nothing"
    shot before-kill
    # a second on, the clock has moved: what SIGTERM writes differs from
    # what was saved before
    sleep 1.5
    cp "$save" "$work/save-before"
    kill -TERM $game
    wait $game 2>/dev/null
    cmp -s "$save" "$work/save-before" && bad "nothing was written on SIGTERM"
    start "$work/pic.png"
    question=$(e2e_window "Confirmation" $game)
    [ -n "$question" ] && xdotool windowfocus --sync "$question" key Return
    e2e_window "pic - 0 of 24 joined" $game >/dev/null || bad "no window after SIGTERM"
    kept() {
        shot after-kill
        [ "$(e2e_pixels before-kill after-kill)" -lt 50 ]
    }
    e2e_within 30 kept && note "ok   SIGTERM wrote the save and the board came back" ||
        bad "the board after SIGTERM differs in $(e2e_pixels before-kill after-kill) pixels"
fi

kill -0 $game 2>/dev/null || { bad "the player ended"; cat "$work/player.log"; }

# ---- the display goes away (a lost session): written once more as the player ends
sleep 1.5
cp "$save" "$work/save-before"
e2e_stop_xvfb
e2e_until 30 sh -c "! kill -0 $game 2>/dev/null" || bad "the player outlived its display"
cmp -s "$save" "$work/save-before" && bad "nothing was written when the display went away" ||
    note "ok   a lost display wrote the save"

# ---- the library resumes it, and it is played to the finish
e2e_start_xvfb
start --puzzles
library=$(e2e_window "Puzzles" $game)
[ -n "$library" ] || { bad "no puzzle library"; cat "$work/player.log"; exit 1; }
xdotool windowfocus --sync "$library" key Return
win=$(e2e_window "pic - [0-9]* of 24 joined" $game)
[ -n "$win" ] || { bad "the library did not resume the puzzle"; shot no-resume; exit 1; }
python3 "$here/photo_solve.py" solve "$save" "$win" || bad "the puzzle could not be finished"
solved=$(e2e_window "Puzzle solved" $game 30)
shot solved
if [ -z "$solved" ]; then
    bad "no word of the win"
else
    note "ok   the puzzle was finished and the win told"
    [ "$(xdotool getwindowname "$win")" = "pic - 24 of 24 joined" ] || bad "the title after the win: $(xdotool getwindowname "$win")"
    python3 "$here/photo_solve.py" show "$save" | grep -qx "finished 1" && note "ok   the save keeps it finished" ||
        bad "the save does not say finished"
    # Yes: the library, listing it finished
    xdotool windowfocus --sync "$solved" key Return
    library=$(e2e_window "Puzzles" $game)
    [ -n "$library" ] && note "ok   the library opens after the win" || bad "no library after the win"
    sleep 1
    shot library-finished
fi
exit $fail
