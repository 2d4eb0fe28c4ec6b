#!/bin/sh
# What a screen reader finds in the real player: the demo game runs in a
# private X server with its own session bus and accessibility bus, and
# atspi_names.py lists every window and control with its role, name and
# description (kept as WORKDIR/atspi.txt), opening the menus' dialogs one by
# one. It fails when a window or a control the keyboard reaches has no name.
# The same for a photo puzzle of the player.
# usage: player_access.sh DEMO-GAME PLAYER WORKDIR
set -u
game=$1
player=$2
work=$3
. "$(dirname "$0")/lib.sh"
e2e_prepare "$work"

# Debian's python3 carries the GObject bindings (python3-gi, gir1.2-atspi-2.0)
python=/usr/bin/python3
[ -x "$python" ] || python=python3
launcher=/usr/libexec/at-spi-bus-launcher
for need in dbus-run-session "$launcher"; do
    command -v "$need" >/dev/null 2>&1 || { echo "FAIL $need is missing (scripts/install-deps)"; exit 1; }
done
"$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    { echo "FAIL python3-gi with gir1.2-atspi-2.0 is missing (scripts/install-deps)"; exit 1; }

e2e_start_xvfb
trap e2e_stop_xvfb EXIT

# Qt talks to the accessibility bus when told it is on; the bus comes first
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
NO_AT_BRIDGE=0
XDG_DATA_HOME=$work/data
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON NO_AT_BRIDGE XDG_DATA_HOME
here=$(dirname "$0")
export work python launcher here

# listed NAME ITEMS COMMAND...: COMMAND runs on a session bus and an
# accessibility bus of its own while atspi_names.py lists it into
# WORKDIR/NAME.txt, opening each of ITEMS (MENU/ITEM separated by ";"; one
# that starts with "?" only where the menus have it).
listed() {
    dbus-run-session -- sh -c '
        name=$1 items=$2
        shift 2
        "$launcher" --launch-immediately >"$work/bus-$name.log" 2>&1 &
        bus=$!
        sleep 1
        "$@" >"$work/player-$name.log" 2>&1 &
        player=$!
        "$python" "$here/atspi_names.py" "Velmora Jigsaw" "$work/$name.txt" "$items"
        result=$?
        kill $player 2>/dev/null
        wait $player 2>/dev/null
        kill $bus 2>/dev/null
        exit $result
    ' sh "$@" 2>>"$work/session.log"
    result=$?
    if [ $result -eq 0 ]; then
        echo "ok   $1: every window and control has a name ($(wc -l <"$work/$1.txt") objects)"
    else
        fail=1
    fi
}

fail=0
listed demo "Help/Help;Help/About;Game/Difficulty..." "$game"
# a photo puzzle in the photo look, with its Settings window and the puzzle library
convert -size 300x200 -seed 3 plasma:gold-teal "$work/meadow.png" || exit 1
listed photo "Help/Help;Puzzle/Settings...;Puzzle/Puzzles..." "$player" "$work/meadow.png" --pieces 24
exit $fail
