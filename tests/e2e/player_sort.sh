#!/bin/sh
# The sorting aids of a photo puzzle in the real player, in a private X
# server: the keyboard cursor picks up a piece and puts it down elsewhere; a
# rubber band from the empty board marks pieces, key 1 sends them to tray 1
# and its dock appears; Ctrl+Z brings them back; Arrange > Edge pieces to the
# border moves the pieces; Ctrl+Q closes, and the save holds what was done.
# Started again, the puzzle comes back with its steps to undo; a join is
# made and undone, and the puzzle is played to the finish with the mouse
# (photo_solve.py, which reads the save). Screenshots are kept in WORKDIR.
# usage: player_sort.sh PLAYER WORKDIR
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

convert -size 480x360 -seed 5 plasma:gold-seagreen -blur 0x1 "$work/pic.png" || exit 1

e2e_start_xvfb
"$player" "$work/pic.png" --pieces 24 >>"$work/player.log" 2>&1 &
game=$!
trap e2e_cleanup EXIT

# changed FROM NAME PIXELS: a screenshot NAME differing from FROM in at least PIXELS
changed() {
    shot "$2"
    [ "$(e2e_pixels "$1" "$2")" -ge "$3" ]
}

# colourful NAME GEOMETRY: how many four-pixel cells of GEOMETRY in
# screenshot NAME show the picture's colours (the look's felt and docks are grey)
colourful() { e2e_colour_cells "$1" "$2" 25 70 | wc -l; }

# saved: the save differs from the copy taken before
saved() { ! cmp -s "$save" "$work/save-before"; }

# says LINE: the save read by photo_solve.py shows LINE ("tray 1 5 Tray 1")
says() { python3 "$here/photo_solve.py" show "$save" | grep -qx "$1"; }
# field NAME: the rest of the save's line NAME ("undo" gives "12")
field() { python3 "$here/photo_solve.py" show "$save" | sed -n "s/^$1 //p"; }

win=$(e2e_window "pic - 0 of 24 joined" $game)
[ -n "$win" ] || { bad "no photo puzzle window"; cat "$work/player.log"; exit 1; }
e2e_until 30 test -s "$save" || bad "no save of the new puzzle"
e2e_within 60 steady dealt || bad "the dealt board never came to rest"

# ---- keyboard: the cursor picks up a piece and puts it down elsewhere
cp "$save" "$work/save-before"
xdotool windowfocus --sync "$win"
xdotool key Tab
e2e_within 20 changed dealt cursor 30 && note "ok   Tab shows the cursor" || bad "Tab showed no cursor"
xdotool key Right space
sleep 0.5
xdotool key Right Right Right Down Down space
e2e_within 20 changed cursor keyed 300 && note "ok   a piece moved with the keys" || bad "the keys moved nothing"
e2e_until 15 saved && note "ok   the keyboard move was saved" || bad "the keyboard move was not saved"
xdotool key Escape
e2e_within 30 steady before-band || bad "the board never came to rest after the keys"

# ---- mouse: a rubber band from an empty corner marks pieces, key 1 sends them to tray 1
# felt X Y: the screenshot before-band shows the grey felt in the 40-pixel
# square at (X, Y): no piece there to drag instead of a band
felt() { [ -z "$(e2e_colour_cells before-band 40x40+$(($1 - 20))+$(($2 - 20)) 25 40)" ]; }
from=
for corner in "40 60 600 480" "960 60 400 480" "40 700 600 260" "960 700 400 260"; do
    set -- $corner
    felt "$1" "$2" && { from=$corner; break; }
done
if [ -z "$from" ]; then
    bad "no empty corner to start a rubber band from"
else
    set -- $from
    xdotool mousemove "$1" "$2" click 1
    sleep 0.5
    e2e_within 20 steady before-band
    e2e_drag "$1" "$2" "$3" "$4"
    e2e_within 20 changed before-band marked 200 && note "ok   a rubber band from ($1, $2) to ($3, $4) marked pieces" ||
        bad "the rubber band marked nothing"
    e2e_within 20 steady marked
    cp "$save" "$work/save-before"
    xdotool key 1
    # on the right side of the window a dock of even grey below its first
    # rows of pieces, where the board's felt was mottled
    docked() {
        shot sent
        [ "$(colourful sent 220x150+795+50)" -ge 40 ] &&
            [ "$(convert "$work/sent.png" -crop 220x480+795+220 +repage -format '%[fx:int(standard_deviation*1000)]' info:)" -lt 10 ]
    }
    e2e_within 30 docked && note "ok   a dock shows the pieces sent to tray 1" ||
        bad "no dock with pieces: $(colourful sent 220x150+795+50) coloured cells on the right"
    [ "$(e2e_pixels marked sent)" -ge 2000 ] || bad "key 1 changed nothing on the board"
    e2e_until 15 saved && note "ok   sending to the tray was saved" || bad "sending to the tray was not saved"
    sent=$(field "tray 1" | cut -d' ' -f1)
    [ "${sent:-0}" -gt 0 ] && note "ok   the save has $sent pieces in tray 1" || bad "the save has no pieces in tray 1"
    e2e_within 20 steady sent

    # ---- Edit > Undo brings them back
    xdotool key ctrl+z
    back() {
        shot undone
        [ "$(colourful undone 220x150+795+50)" -lt 5 ] && [ "$(e2e_pixels sent undone 760x690+0+30)" -ge 2000 ]
    }
    e2e_within 30 back && note "ok   Ctrl+Z brought the pieces back from the tray" ||
        bad "after Ctrl+Z: $(colourful undone 220x150+795+50) coloured cells in the dock"
    e2e_until 15 says "tray 1 0 Tray 1" || bad "after Ctrl+Z the save still has pieces in tray 1"
    [ "$(field redo)" -ge 1 ] || bad "no step to redo after Ctrl+Z"
    e2e_within 20 steady undone
fi

# ---- Arrange > Edge pieces to the border, through the menu's mnemonics
cp "$save" "$work/save-before"
shot before-arrange
xdotool key alt+a
sleep 1
shot arrange-menu
xdotool key e
e2e_within 30 changed before-arrange arranged 2000 && note "ok   the edge pieces went to the border" ||
    bad "Arrange > Edge pieces to the border changed nothing"
e2e_until 15 saved && note "ok   the arrangement was saved" || bad "the arrangement was not saved"
e2e_within 20 steady arranged

# ---- Ctrl+Q: the save is written once more and holds the trays and history
sleep 1.5
cp "$save" "$work/save-before"
xdotool windowfocus --sync "$win" key ctrl+q
e2e_until 30 sh -c "! kill -0 $game 2>/dev/null" || bad "Ctrl+Q did not close the player"
wait $game 2>/dev/null
saved && note "ok   Ctrl+Q wrote the save once more" || bad "nothing was written on Ctrl+Q"
steps=$(field undo)
[ "${steps:-0}" -ge 2 ] && note "ok   the save keeps $steps steps to undo" || bad "the save keeps ${steps:-no} steps to undo"

# ---- started again: the same steps back; a join made and undone
"$player" "$work/pic.png" >>"$work/player.log" 2>&1 &
game=$!
question=$(e2e_window "Confirmation" $game)
[ -n "$question" ] && xdotool windowfocus --sync "$question" key Return
win=$(e2e_window "pic - [0-9]* of 24 joined" $game)
[ -n "$win" ] || { bad "the puzzle was not resumed"; cat "$work/player.log"; exit 1; }
e2e_within 60 steady resumed || bad "the resumed board never came to rest"
[ "$(field undo)" = "$steps" ] || bad "resumed with $(field undo) steps to undo instead of $steps"
# no piece marked: a drag takes its own group only
xdotool windowfocus --sync "$win" key alt+v
sleep 1
xdotool key u
set -- $(python3 "$here/photo_solve.py" join "$save" "$win")
if [ $# -ne 2 ]; then
    bad "no two pieces could be joined"
elif ! python3 "$here/photo_solve.py" same-group "$save" "$1" "$2"; then
    bad "pieces $1 and $2 are not one group after joining"
else
    note "ok   pieces $1 and $2 joined"
    shot joined
    xdotool windowfocus --sync "$win" key ctrl+z
    apart() { ! python3 "$here/photo_solve.py" same-group "$save" "$1" "$2"; }
    e2e_until 15 apart "$1" "$2" && note "ok   Ctrl+Z took the join apart" || bad "after Ctrl+Z pieces $1 and $2 are still one group"
    e2e_within 20 steady split
fi

# ---- played to the finish with the mouse
python3 "$here/photo_solve.py" solve "$save" "$win" || bad "the puzzle could not be finished"
solved=$(e2e_window "Puzzle solved" $game 30)
shot solved
[ -n "$solved" ] && note "ok   the puzzle was finished and the win told" || bad "no word of the win"
says "finished 1" || bad "the save does not say finished"
[ -n "$solved" ] && xdotool windowfocus --sync "$solved" key n
exit $fail
