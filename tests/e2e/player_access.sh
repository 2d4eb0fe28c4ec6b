#!/bin/sh
# What a screen reader finds in the real player: the demo game runs in a
# private X server with its own session bus and accessibility bus, and
# atspi_names.py lists every window and control with its role, name and
# description (kept as WORKDIR/atspi.txt), opening the menus' dialogs one by
# one. It fails when a window or a control the keyboard reaches has no name.
# usage: player_access.sh DEMO-GAME WORKDIR
set -u
game=$1
work=$2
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
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON NO_AT_BRIDGE
here=$(dirname "$0")
export game work python launcher here
dbus-run-session -- sh -c '
    "$launcher" --launch-immediately >"$work/bus.log" 2>&1 &
    bus=$!
    sleep 1
    "$game" >"$work/player.log" 2>&1 &
    player=$!
    "$python" "$here/atspi_names.py" "Velmora Jigsaw" "$work/atspi.txt" \
        "Help/Help" "Help/About" "Game/Difficulty..."
    result=$?
    kill $player 2>/dev/null
    wait $player 2>/dev/null
    kill $bus 2>/dev/null
    exit $result
' 2>"$work/session.log"
result=$?
[ $result -eq 0 ] && echo "ok   every window and control has a name ($(wc -l <"$work/atspi.txt") objects)"
exit $result
