#!/bin/sh
# Starts the real player the ways a user does, in a private X server, and
# checks what comes up: nothing without a package; the game's window for a
# package file named on the command line (deleted afterwards with "-T") or
# appended to the player itself; an error box for a file that is missing or
# not a package, or a broken trailer (the file is then kept, even with "-T").
# usage: player_start.sh PLAYER VELMORA-PACK TEMPLATES WORKDIR
set -u
player=$1
pack=$2
templates=$3
work=$4
. "$(dirname "$0")/lib.sh"
e2e_prepare "$work"
fail=0

e2e_start_xvfb
trap e2e_stop_xvfb EXIT

# A package of one picture, titled "Start Test".
convert -size 200x150 gradient:orange-purple "$work/pic.jpg" || exit 1
cat >"$work/game.json" <<'EOF'
{"title": "Start Test", "pictures": [{"file": "pic.jpg", "min": 0, "max": 24}],
 "play": {"preview": false}, "window": {"mode": 15}}
EOF
"$pack" create "$work/game.json" -o "$work/valid.jsp" --templates "$templates" || exit 1

# expect NAME WINDOW-TITLE COMMAND...: a window of that title comes up
# while the player keeps running.
expect() {
    name=$1 title=$2
    shift 2
    "$@" >"$work/out" 2>&1 &
    pid=$!
    if ! e2e_window "$title" $pid >/dev/null; then
        echo "FAIL $name: no window \"$title\""
        cat "$work/out"
        fail=1
    else
        echo "ok   $name"
    fi
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
}

# no package: the program ends at once, silently
"$player" >"$work/out" 2>&1
got=$?
if [ "$got" -ne 0 ] || [ -s "$work/out" ]; then
    echo "FAIL no package: exit $got"
    cat "$work/out"
    fail=1
else
    echo "ok   no package"
fi

cp "$work/valid.jsp" "$work/game.jsp"
expect "package file" "Start Test" "$player" "$work/game.jsp"
[ -f "$work/game.jsp" ] || { echo "FAIL package file: deleted without -T"; fail=1; }
expect "package file, -t" "Start Test" "$player" "$work/game.jsp" -t
[ -f "$work/game.jsp" ] || { echo "FAIL -t: deleted, the switch is case-sensitive"; fail=1; }
expect "package file, -T" "Start Test" "$player" "$work/game.jsp" -T "$work/ref.html"
[ -f "$work/game.jsp" ] && { echo "FAIL -T: package file not deleted"; fail=1; }

# The web engine is a library of its own, opened when the first page is
# shown: a game without pages never maps it, a start page does.
engine_maps() { grep -c 'libQt6WebEngineCore' "/proc/$1/maps" 2>/dev/null; }
"$player" "$work/valid.jsp" >"$work/out" 2>&1 &
pid=$!
if e2e_window "Start Test" $pid >/dev/null; then
    # once the pieces are dealt the start-up is over: a page would be up by now
    dealt() {
        shot started
        [ "$(e2e_piece_cells started | wc -l)" -ge 100 ]
    }
    e2e_until 30 dealt || { echo "FAIL the game without a page deals no pieces"; fail=1; }
    if [ "$(engine_maps $pid)" = "0" ]; then echo "ok   no page, no web engine"; else
        echo "FAIL the web engine is loaded without a page"
        fail=1
    fi
fi
kill $pid 2>/dev/null
wait $pid 2>/dev/null
printf '<html><head><title>Welcome Page</title></head><body>Welcome</body></html>' >"$work/welcome.html"
cat >"$work/paged.json" <<'EOF'
{"title": "Start Test", "pictures": [{"file": "pic.jpg", "min": 0, "max": 24}],
 "play": {"preview": false}, "window": {"mode": 15},
 "startAction": {"caption": "Welcome", "scripts": [{"command": "html-page", "text": "welcome.html,300,200"}]}}
EOF
"$pack" create "$work/paged.json" -o "$work/paged.jsp" --templates "$templates" || exit 1
"$player" "$work/paged.jsp" >"$work/out" 2>&1 &
pid=$!
if e2e_window "Welcome Page" $pid >/dev/null && [ "$(engine_maps $pid)" != "0" ]; then
    echo "ok   a start page opens the page library"
else
    echo "FAIL start page: no page window"
    cat "$work/out"
    fail=1
fi
kill $pid 2>/dev/null
wait $pid 2>/dev/null

printf 'package bytes' >"$work/junk.jsp"
expect "not a package" "Error" "$player" "$work/junk.jsp" -T
[ -f "$work/junk.jsp" ] || { echo "FAIL not a package: deleted although it did not load"; fail=1; }
expect "missing package file" "Error" "$player" "$work/missing.jsp" -T

# little-endian 32-bit integer
le32() {
    v=$1
    # shellcheck disable=SC2059
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)))"
}

# a game executable: the player, a package behind it, and the trailer
bare=$(wc -c <"$player")
size=$(wc -c <"$work/valid.jsp")
cp "$player" "$work/game"
cat "$work/valid.jsp" >>"$work/game"
{ le32 "$size"; le32 "$bare"; le32 250577; } >>"$work/game"
chmod +x "$work/game"
# the argument names no file: the embedded package must win
expect "embedded package" "Start Test" "$work/game" "$work/missing.jsp"

cp "$player" "$work/broken"
{ le32 4; le32 $((bare + 1000)); le32 250577; } >>"$work/broken"
chmod +x "$work/broken"
expect "trailer outside the file" "Error" "$work/broken"

exit $fail
