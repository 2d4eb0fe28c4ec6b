#!/bin/sh
# A photo puzzle of some hundred pieces in the real player, in a private X
# server, played at the overview zoom it starts at: a rubber band from the
# empty felt beside the board marks a strip of the dealt pieces, which are
# carried together across the board; one piece is carried alone; the view is
# zoomed in a step. Ctrl+Q closes, and started again on the picture the
# player resumes the puzzle with the board exactly as it was left: the pieces
# and the view.
# Screenshots are kept in WORKDIR for a look. PIECES (default 500) is the
# count asked for; a large count wants a larger picture, SIDE pixels square
# (default 1800).
# usage: player_scale.sh PLAYER WORKDIR [PIECES [SIDE]]
set -u
player=$1
work=$2
wanted=${3:-500}
side=${4:-1800}
. "$(dirname "$0")/lib.sh"
e2e_prepare "$work"
XDG_DATA_HOME=$work/data
export XDG_DATA_HOME
save=$work/data/velmora-jigsaw/puzzles/pic/puzzle.vjpz
fail=0

# a photo with detail down to the pixel, so that pieces differ; square,
# so that at fit the felt shows beside the board
convert -size $((side / 10))x$((side / 10)) -seed 9 plasma:tomato-royalblue -resize "${side}x${side}!" -blur 0x2 \
    \( -size "${side}x${side}" xc: +noise Random -colorspace gray -evaluate multiply 0.15 \) \
    -compose plus -composite -quality 92 "$work/pic.jpg" || exit 1

e2e_start_xvfb
"$player" "$work/pic.jpg" --pieces "$wanted" >>"$work/player.log" 2>&1 &
game=$!
trap e2e_cleanup EXIT

# cells NAME: the four-pixel cells of the board (below the menu bar, above
# the scroll bar) in screenshot NAME that show a piece, "x y" of each cell's
# middle in screen pixels: colours or light, where the felt is dark grey
cells() {
    e2e_colour_cells "$1" 1010x690+0+30 25 20 100 | awk '{ print $1 * 4 + 2, $2 * 4 + 32 }' >"$work/$1.cells"
}
# count NAME L T R B: how many cells of screenshot NAME lie in that rectangle
count() {
    awk -v l="$2" -v t="$3" -v r="$4" -v b="$5" '$1 >= l && $1 < r && $2 >= t && $2 < b { n++ }
        END { print n + 0 }' "$work/$1.cells"
}
# inside NAME L T R B: a point inside a piece in that rectangle of screenshot
# NAME: a cell whose eight neighbours show pieces too
inside() {
    awk -v l="$2" -v t="$3" -v r="$4" -v b="$5" '{ seen[$1 "," $2] = 1; x[NR] = $1; y[NR] = $2 }
        END { for (i = 1; i <= NR; i++) { a = x[i]; c = y[i]; ok = a >= l && a < r && c >= t && c < b
            for (dx = -4; dx <= 4 && ok; dx += 4)
                for (dy = -4; dy <= 4 && ok; dy += 4)
                    if (!(((a + dx) "," (c + dy)) in seen)) ok = 0
            if (ok) { print a, c; exit } } }' "$work/$1.cells"
}
# differs FROM NAME: how many pixels of the board differ between screenshot FROM and a new one, NAME
differs() {
    shot "$2"
    e2e_pixels "$1" "$2"
}
saved() { ! cmp -s "$save" "$work/save-before"; }

win=$(e2e_window "pic - 0 of [0-9]+ joined" $game 120)
[ -n "$win" ] || { bad "no photo puzzle window"; cat "$work/player.log"; exit 1; }
pieces=$(xdotool getwindowname "$win" | sed 's/.* of \([0-9]*\) joined$/\1/')
[ "$pieces" -ge $((wanted * 9 / 10)) ] && [ "$pieces" -le $((wanted * 11 / 10)) ] &&
    note "ok   a puzzle of $pieces pieces" || bad "asked for $wanted pieces, got $pieces"
e2e_until 30 test -s "$save" || bad "no save of the new puzzle"
# the dealt pieces shown, and at rest: the felt alone may be steady before them
dealt_shown() { steady dealt && cells dealt && [ -s "$work/dealt.cells" ]; }
e2e_within 60 dealt_shown || bad "the dealt board never came to rest"

# where the pieces were dealt, with felt to the left
set -- $(awk 'NR == 1 { l = r = $1; t = b = $2 }
    { if ($1 < l) l = $1; if ($1 > r) r = $1; if ($2 < t) t = $2; if ($2 > b) b = $2 }
    END { print l - 2, t - 2, r + 2, b + 2 }' "$work/dealt.cells")
l=$1 t=$2 r=$3 b=$4
[ "$l" -ge 40 ] && [ "$r" -le 970 ] || { bad "no felt beside the pieces dealt from x $l to $r"; exit 1; }
note "ok   dealt from ($l, $t) to ($r, $b)"

# ---- a rubber band marks a third of them, carried together across the board
band=$((l + (r - l) / 3))
strip=$(count dealt $((l + 10)) "$t" $((band - 10)) "$b")
set -- $(inside dealt $((l + 20)) $((t + 20)) $((band - 20)) $((b - 20)))
[ $# -eq 2 ] || { bad "no piece to grab in the band"; exit 1; }
gx=$1 gy=$2
e2e_drag $((l - 20)) "$t" "$band" "$b"
marked() { [ "$(differs dealt marked)" -ge 1000 ]; }
e2e_within 20 marked && note "ok   a rubber band from ($((l - 20)), $t) to ($band, $b) marked pieces" ||
    bad "the rubber band marked nothing"
e2e_within 20 steady marked
cp "$save" "$work/save-before"
e2e_drag "$gx" "$gy" $((gx + band - l)) "$gy"
# the band's strip emptied: left are the edges of pieces from beside it
group() {
    shot carried
    cells carried
    [ "$(count carried $((l + 10)) "$t" $((band - 10)) "$b")" -le $((strip / 3)) ]
}
e2e_within 20 group && note "ok   the marked pieces were carried together by $((band - l)) pixels" ||
    bad "the group was not carried: $(count carried $((l + 10)) "$t" $((band - 10)) "$b") of $strip cells in its strip are left"
e2e_until 15 saved && note "ok   the group's move was saved" || bad "the group's move was not saved"

# the marks off: a click on the empty board right of the deal
xdotool mousemove $((r + 10)) "$t" click 1
e2e_within 20 steady unmarked

# ---- one piece, from the middle of the deal a little to the right
cells unmarked
set -- $(inside unmarked $(((l + r) / 2 - 100)) $(((t + b) / 2 - 100)) $(((l + r) / 2 + 100)) $(((t + b) / 2 + 100)))
if [ $# -ne 2 ]; then
    bad "no piece to grab in the middle"
else
    cp "$save" "$work/save-before"
    e2e_drag "$1" "$2" $(($1 + 100)) "$2"
    # a piece covers about its share of the deal; fewer than a group
    least=$(((r - l) * (b - t) / pieces / 4))
    one() {
        n=$(differs unmarked one)
        [ "$n" -ge "$least" ] && [ "$n" -le 6000 ]
    }
    e2e_within 20 one && note "ok   one piece carried from ($1, $2), $n pixels changed" ||
        bad "carrying one piece changed $(e2e_pixels unmarked one) pixels"
    e2e_until 15 saved && note "ok   the piece's move was saved" || bad "the piece's move was not saved"
fi

# ---- the view zoomed in a step, then closed with the menu's key
e2e_within 20 steady moved
xdotool windowfocus --sync "$win" key ctrl+equal
zoomed() { [ "$(differs moved zoomed)" -ge 20000 ]; }
e2e_within 20 zoomed && note "ok   zoomed in a step" || bad "Ctrl+= did not zoom in"
e2e_within 30 steady left || bad "the zoomed board never came to rest"
xdotool windowfocus --sync "$win" key ctrl+q
e2e_until 30 sh -c "! kill -0 $game 2>/dev/null" || bad "Ctrl+Q did not close the player"
wait $game 2>/dev/null

# ---- started again on the picture: resumed, as it was left
"$player" "$work/pic.jpg" >>"$work/player.log" 2>&1 &
game=$!
question=$(e2e_window "Confirmation" $game 90)
if [ -z "$question" ]; then
    bad "no offer to go on with the unfinished puzzle"
    shot no-question
else
    xdotool windowfocus --sync "$question" key Return
fi
win=$(e2e_window "pic - [0-9]+ of $pieces joined" $game 90)
[ -n "$win" ] || { bad "the puzzle was not resumed"; cat "$work/player.log"; exit 1; }
same() {
    shot resumed
    [ "$(e2e_pixels left resumed)" -lt 50 ]
}
e2e_within 60 same && note "ok   resumed with the pieces and the view as they were left" ||
    bad "the resumed board differs from the one left in $(e2e_pixels left resumed) pixels"
[ "$(ls "$work/data/velmora-jigsaw/puzzles" | wc -l)" -eq 1 ] || bad "resuming made another puzzle"
kill -0 $game 2>/dev/null || { bad "the player ended"; cat "$work/player.log"; }
exit $fail
