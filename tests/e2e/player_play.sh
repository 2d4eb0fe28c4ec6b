#!/bin/sh
# Plays the real player in a private X server: a package is made with
# velmora-pack, the player deals the pieces, a piece is dragged with the
# mouse, and auto-solve from the menu completes the picture and brings up
# the win dialog. Screenshots are kept in WORKDIR for a look.
# usage: player_play.sh PLAYER VELMORA-PACK TEMPLATES WORKDIR
set -u
player=$1
pack=$2
templates=$3
work=$4
. "$(dirname "$0")/lib.sh"
e2e_prepare "$work"
fail=0

# ---- the package: two pictures drawn here, a menu with auto-solve
convert -size 480x360 -seed 7 plasma:tomato-royalblue -blur 0x1 "$work/one.jpg" || exit 1
convert -size 420x300 gradient:gold-seagreen -swirl 200 "$work/two.jpg" || exit 1
cat >"$work/game.json" <<'EOF'
{
  "title": "Play Test",
  "pictures": [{"file": "one.jpg", "name": "Plasma", "min": 0, "max": 24},
               {"file": "two.jpg", "name": "Swirl", "min": 0, "max": 24}],
  "play": {"order": "sequential", "preview": false, "highScores": false},
  "window": {"mode": 15},
  "menus": [
    {"caption": "&Game", "children": [
      {"caption": "&New game", "command": "new-game"},
      {"caption": "&Auto solve", "command": 19},
      {"caption": "-"},
      {"caption": "E&xit", "command": "exit"}
    ]}
  ]
}
EOF
"$pack" create "$work/game.json" -o "$work/game.jsp" --templates "$templates" || exit 1

# ---- a private X server on a display it picks itself
e2e_start_xvfb

e2e_start_game "$player" "$work/game.jsp"


# the window is up once its title can be found
e2e_window "Play Test" $game >/dev/null || { bad "no game window"; cat "$work/player.log"; exit 1; }

# ---- pieces dealt: much of the surface is not the plain background
# the pieces are drawn a moment after the window comes up
dealt() {
    shot dealt
    e2e_piece_cells dealt >"$work/piece-cells"
    count=$(wc -l <"$work/piece-cells")
    [ "$count" -ge 300 ]
}
e2e_until 30 dealt
if [ "$count" -lt 300 ]; then
    bad "pieces dealt: only $count of 7168 cells show a piece"
else
    note "ok   pieces dealt ($count cells)"
fi

# ---- a drag moves a piece: grab the middle of a run of piece cells
from=$(e2e_grab_point "$work/piece-cells")
if [ -z "$from" ]; then
    bad "drag: no piece big enough to grab"
else
    set -- $from
    x=$1 y=$2
    # move towards the middle of the screen, far enough to leave the old place
    if [ "$x" -lt 512 ]; then tx=$((x + 260)); else tx=$((x - 260)); fi
    if [ "$y" -lt 400 ]; then ty=$((y + 180)); else ty=$((y - 180)); fi
    e2e_drag "$x" "$y" "$tx" "$ty"
    arrived() {
        shot dragged
        e2e_differs dealt dragged 24x24+$((tx - 12))+$((ty - 12)) 100
    }
    if ! e2e_until 10 arrived; then
        bad "drag: nothing arrived at ($tx, $ty) from ($x, $y)"
    else
        note "ok   a dragged piece moved from ($x, $y) to ($tx, $ty)"
    fi
fi

# ---- auto-solve from the menu, then the win dialog
shot before-menu
xdotool mousemove 20 8 click 1
# the menu is open once it shows below its title
menu_open() {
    shot menu
    e2e_differs before-menu menu 120x60+2+22 500
}
e2e_until 10 menu_open || bad "the menu did not open"
xdotool key a
won=$(e2e_window "Auto solve complete" $game)
if [ -z "$won" ]; then
    shot won
    bad "auto-solve: no win dialog"
else
    note "ok   auto-solve shows the win dialog"
    # the solved picture: one block of piece cells, the picture's size
    whole() {
        shot won
        e2e_piece_cells won >"$work/won-cells"
        solved=$(wc -l <"$work/won-cells")
        [ "$solved" -ge 1000 ]
    }
    e2e_until 20 whole
    if [ "$solved" -lt 1000 ]; then
        bad "auto-solve: the picture is not whole ($solved cells)"
    else
        note "ok   the picture is complete ($solved cells)"
    fi
    # OK closes the dialog; the next picture is offered
    xdotool key Return
    if e2e_window "Next Bitmap" $game 30 >/dev/null; then
        note "ok   the next picture is offered"
    else
        bad "no next-picture question after the win"
    fi
fi

kill -0 $game 2>/dev/null || { bad "the player ended"; cat "$work/player.log"; }
exit $fail
