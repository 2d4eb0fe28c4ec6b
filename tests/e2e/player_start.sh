#!/bin/sh
# Starts the real player the ways a user does and checks how it ends:
# no package, a package file named on the command line (with and without
# "-T"), a package appended to the player itself, and a broken trailer.
# usage: player_start.sh PLAYER WORKDIR
set -u
player=$1
work=$2
rm -rf "$work"
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
# Qt warns on stderr without one, which would hide what the player itself says
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work/runtime}
export XDG_RUNTIME_DIR
fail=0

check() { # name expected-exit command...
    name=$1 want=$2
    shift 2
    "$@" >"$work/out" 2>&1
    got=$?
    if [ "$got" -ne "$want" ]; then
        echo "FAIL $name: exit $got, expected $want"
        cat "$work/out"
        fail=1
    else
        echo "ok   $name"
    fi
}

# little-endian 32-bit integer
le32() {
    v=$1
    # shellcheck disable=SC2059
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)))"
}

check "no package" 0 "$player"
if [ -s "$work/out" ]; then
    echo "FAIL no package: printed something"
    cat "$work/out"
    fail=1
fi

printf 'package bytes' >"$work/game.jsp"
check "package file" 0 "$player" "$work/game.jsp"
[ -f "$work/game.jsp" ] || { echo "FAIL package file: deleted without -T"; fail=1; }
check "package file, -t" 0 "$player" "$work/game.jsp" -t
[ -f "$work/game.jsp" ] || { echo "FAIL -t: deleted, the switch is case-sensitive"; fail=1; }
check "package file, -T" 0 "$player" "$work/game.jsp" -T "$work/ref.html"
[ -f "$work/game.jsp" ] && { echo "FAIL -T: package file not deleted"; fail=1; }
check "missing package file" 1 "$player" "$work/missing.jsp" -T

# a game executable: the player, a package behind it, and the trailer
bare=$(wc -c <"$player")
cp "$player" "$work/game"
printf 'PKG!' >>"$work/game"
{ le32 4; le32 "$bare"; le32 250577; } >>"$work/game"
chmod +x "$work/game"
# the argument names no file: the embedded package must win
check "embedded package" 0 "$work/game" "$work/missing.jsp"

cp "$player" "$work/broken"
{ le32 4; le32 $((bare + 1000)); le32 250577; } >>"$work/broken"
chmod +x "$work/broken"
check "trailer outside the file" 1 "$work/broken"

exit $fail
