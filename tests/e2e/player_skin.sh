#!/bin/sh
# The skin window of the real player in a private X server: a package with
# a skin picture whose corners are black, an image button and a clock area.
# The window must be cut along the black (the desktop shows, and takes the
# pointer, there), show the clock in its area, move when dragged by its
# background, and run its button's command when the button is clicked.
# Screenshots are kept in WORKDIR for a look.
# usage: player_skin.sh PLAYER VELMORA-PACK TEMPLATES WORKDIR
set -u
player=$1
pack=$2
templates=$3
work=$4
. "$(dirname "$0")/lib.sh"
e2e_prepare "$work"
mkdir -p "$work/skin"
fail=0

# ---- the package: a 600 x 450 skin, rounded with black corners, a framed
# play area, an exit button top right and a clock area top left
convert -size 480x320 -seed 3 plasma:orange-purple -blur 0x1 "$work/one.jpg" || exit 1
convert -size 600x450 xc:black +antialias \
    -fill '#2f5d8a' -draw 'roundrectangle 0,0 599,449 70,70' \
    -fill '#1b2f47' -draw 'rectangle 36,56 563,423' \
    -fill '#0d1826' -draw 'rectangle 40,60 559,419' \
    -fill '#16283c' -draw 'rectangle 70,16 180,42' \
    "BMP3:$work/skin/window.bmp" || exit 1
convert -size 28x28 xc:'#b03030' -fill white +antialias -draw 'rectangle 7,12 20,15' "$work/skin/close.png" || exit 1
convert -size 28x28 xc:'#e04848' -fill white +antialias -draw 'rectangle 7,12 20,15' "$work/skin/close-hot.png" || exit 1
convert -size 28x28 xc:'#701818' -fill white +antialias -draw 'rectangle 7,12 20,15' "$work/skin/close-down.png" || exit 1
cat >"$work/game.json" <<'JSON'
{
  "title": "Skin Test",
  "pictures": [{"file": "one.jpg", "name": "Plasma", "min": 0, "max": 24}],
  "play": {"order": "sequential", "preview": false, "highScores": false},
  "window": {"mode": 19, "startSkin": 0},
  "skinButtons": [
    {"name": "close", "left": 520, "top": 16, "normal": "skin/close.png", "hot": "skin/close-hot.png",
     "down": "skin/close-down.png", "command": "exit-now"}
  ],
  "skins": [
    {"bitmap": "skin/window.bmp", "mode": 19, "area": [40, 60, 520, 360], "buttons": ["close"]}
  ],
  "textAreas": [
    {"skin": 0, "rect": [70, 16, 110, 26], "transparent": true, "backColor": "#000000",
     "font": {"name": "Sans Serif", "size": 12, "bold": true, "color": "#FFFFFF"}}
  ]
}
JSON
"$pack" create "$work/game.json" -o "$work/game.jsp" --templates "$templates" || exit 1

# ---- a private X server with a white desktop
e2e_start_xvfb -wr

e2e_start_game "$player" "$work/game.jsp"

# The colour of one screen pixel as "r,g,b".
pixel() {
    convert "$work/$1.png" -crop 1x1+$2+$3 +repage -depth 8 txt:- |
        awk -F'[()]' 'NR == 2 { split($2, c, ","); printf "%d,%d,%d\n", c[1], c[2], c[3] }'
}
# The window under the screen point, as xdotool reports it.
under() { xdotool mousemove --sync "$1" "$2" getmouselocation --shell | sed -n 's/^WINDOW=//p'; }

win=$(e2e_window "Skin Test" $game)
[ -n "$win" ] || { bad "no skin window"; cat "$work/player.log"; exit 1; }
# drawn: the skin's edge shows and pieces are dealt in the play area
drawn() {
    shot skin
    eval "$(xdotool getwindowgeometry --shell "$win")"
    edge=$(pixel skin $((X + 20)) $((Y + 225)))
    busy=$(convert "$work/skin.png" -crop 520x360+$((X + 40))+$((Y + 60)) +repage -scale 10% txt:- |
        awk -F'[()]' 'NR > 1 { split($2, c, ","); if (c[1] + c[2] + c[3] > 200) n++ } END { print n + 0 }')
    [ "$edge" = "47,93,138" ] && [ "$busy" -ge 150 ]
}
e2e_until 30 drawn

eval "$(xdotool getwindowgeometry --shell "$win")"
note "window at $X,$Y size ${WIDTH}x$HEIGHT"
if [ "$WIDTH" -ne 600 ] || [ "$HEIGHT" -ne 450 ]; then
    bad "the window is ${WIDTH}x$HEIGHT, not the picture's 600x450"
fi
if [ "$X" -ne 212 ] || [ "$Y" -ne 159 ]; then
    bad "the window is not centred on the screen"
fi

# ---- the shape: a black corner shows the white desktop, the skin shows itself
corner=$(pixel skin $((X + 4)) $((Y + 4)))
if [ "$corner" = "255,255,255" ]; then
    note "ok   the black corner shows the desktop"
else
    bad "the corner shows $corner, not the desktop"
fi
if [ "$edge" = "47,93,138" ]; then
    note "ok   the skin picture is drawn ($edge)"
else
    bad "the skin's edge shows $edge"
fi
# the playing surface: pieces dealt inside the area
if [ "$busy" -lt 150 ]; then
    bad "the play area shows only $busy cells of pieces"
else
    note "ok   pieces are dealt in the play area ($busy cells)"
fi

# ---- the pointer: the corner belongs to the desktop, the skin to the window
root=$(xdotool search --maxdepth 0 --name "" 2>/dev/null | head -1)
at_corner=$(under $((X + 4)) $((Y + 4)))
at_skin=$(under $((X + 20)) $((Y + 225)))
if [ "$at_corner" != "$win" ] && [ "$at_skin" = "$win" ]; then
    note "ok   clicks on the black corner reach the desktop"
else
    bad "pointer windows: corner $at_corner, skin $at_skin, game $win (root $root)"
fi

# ---- the clock area shows the time in white
clock() {
    shot clock
    white=$(convert "$work/clock.png" -crop 110x26+$((X + 70))+$((Y + 16)) +repage txt:- |
        awk -F'[()]' 'NR > 1 { split($2, c, ","); if (c[1] > 240 && c[2] > 240 && c[3] > 240) n++ } END { print n + 0 }')
    [ "$white" -ge 40 ]
}
e2e_until 20 clock
if [ "$white" -lt 40 ]; then
    bad "the clock area shows no time ($white white pixels)"
else
    note "ok   the clock area shows the time ($white white pixels)"
fi

# ---- dragging the skin's background moves the window
oldX=$X oldY=$Y
# at DX DY: the window has moved by DX, DY (sets X and Y)
at() {
    eval "$(xdotool getwindowgeometry --shell "$win")"
    [ "$X" -eq $((oldX + $1)) ] && [ "$Y" -eq $((oldY + $2)) ]
}
xdotool mousemove $((oldX + 18)) $((oldY + 300)) mousedown 1
xdotool mousemove $((oldX + 48)) $((oldY + 320))
e2e_until 15 at 30 20
xdotool mousemove $((oldX + 78)) $((oldY + 340))
e2e_until 15 at 60 40
xdotool mouseup 1
shot dragged
if [ "$X" -eq $((oldX + 60)) ] && [ "$Y" -eq $((oldY + 40)) ]; then
    note "ok   the window follows its dragged background to $X,$Y"
else
    bad "after a drag by 60,40 the window is at $X,$Y (was $oldX,$oldY)"
fi

# ---- the image button: hot under the mouse, and its command ends the game
xdotool mousemove $((X + 534)) $((Y + 30))
hot() {
    shot hot
    hot=$(pixel hot $((X + 524)) $((Y + 20)))
    [ "$hot" = "224,72,72" ]
}
e2e_until 15 hot
if [ "$hot" = "224,72,72" ]; then
    note "ok   the button shows its hot picture"
else
    bad "the button under the mouse shows $hot"
fi
xdotool click 1
ended() { ! kill -0 $game 2>/dev/null; }
e2e_until 30 ended
if kill -0 $game 2>/dev/null; then
    bad "the exit button did not end the game"
else
    note "ok   the exit button ends the game"
fi
exit $fail
