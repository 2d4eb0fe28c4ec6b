# Shared by the player's end-to-end scripts; sourced, not run.
# The machine may be loaded (CTest runs tests in parallel): every wait polls
# for its condition with a generous limit instead of sleeping a fixed time.

# e2e_prepare WORKDIR: a fresh work folder and the environment of a desktop
# session in it, with Qt on a real X server.
e2e_prepare() {
    work=$1
    rm -rf "$work"
    mkdir -p "$work/runtime" "$work/documents"
    chmod 700 "$work/runtime"
    # Qt warns on stderr without one, which would hide what the player itself says
    XDG_RUNTIME_DIR=$work/runtime
    XDG_DOCUMENTS_DIR=$work/documents
    # the player's settings file (QSettings) of this run only
    XDG_CONFIG_HOME=$work/config
    export XDG_RUNTIME_DIR XDG_DOCUMENTS_DIR XDG_CONFIG_HOME
    unset QT_QPA_PLATFORM
}

# e2e_start_xvfb [XVFB-OPTION...]: a private X server on a display it picks
# itself; sets xvfb (its pid) and DISPLAY. Call e2e_stop_xvfb at the end.
# -noreset: by default the server resets when its last client leaves, and a
# player started during that reset cannot connect.
e2e_start_xvfb() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 "$@" -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    exec 3>&-
    for _ in $(seq 600); do
        [ -s "$work/display" ] && break
        kill -0 $xvfb 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$work/display" ] || {
        echo "FAIL no X server"
        cat "$work/xvfb.log"
        kill $xvfb 2>/dev/null
        exit 1
    }
    DISPLAY=:$(cat "$work/display")
    export DISPLAY
}

e2e_stop_xvfb() {
    kill $xvfb 2>/dev/null
    wait $xvfb 2>/dev/null
}

# e2e_window TITLE [PID] [SECONDS]: prints the id of the first window of
# that exact title once it is up; prints nothing after SECONDS (default 60)
# or as soon as process PID has ended.
e2e_window() {
    title=$1 pid=${2:-} limit=${3:-60}
    for _ in $(seq $((limit * 10))); do
        found=$(xdotool search --name "^$title\$" 2>/dev/null | head -1)
        [ -n "$found" ] && { echo "$found"; return 0; }
        [ -n "$pid" ] && { kill -0 "$pid" 2>/dev/null || return 1; }
        sleep 0.1
    done
    return 1
}

# e2e_until SECONDS COMMAND...: runs COMMAND every tenth of a second until
# it succeeds; fails after SECONDS.
e2e_until() {
    limit=$1
    shift
    for _ in $(seq $((limit * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# e2e_within SECONDS COMMAND...: COMMAND until it succeeds, for at most
# SECONDS of wall time (screenshots are slow on a loaded machine)
e2e_within() {
    end=$(($(date +%s) + $1))
    shift
    while ! "$@"; do
        [ "$(date +%s)" -lt "$end" ] || return 1
        sleep 0.2
    done
}

note() { echo "$*"; }
bad() {
    echo "FAIL $*"
    fail=1
}

# e2e_start_game PLAYER PACKAGE: the player on the package in the
# background; sets game (its pid). The player and the X server end with the
# script.
e2e_start_game() {
    "$1" "$2" >"$work/player.log" 2>&1 &
    game=$!
    trap e2e_cleanup EXIT
}

e2e_cleanup() {
    kill $game 2>/dev/null
    wait $game 2>/dev/null
    e2e_stop_xvfb
}

# shot NAME: a screenshot of the whole screen as WORKDIR/NAME.png
shot() { import -window root "$work/$1.png"; }

# steady NAME: two screenshots in a row alike, the last kept as NAME
steady() {
    [ -f "$work/$1.png" ] && cp "$work/$1.png" "$work/$1-before.png"
    shot "$1"
    [ -f "$work/$1-before.png" ] && [ "$(e2e_pixels "$1-before" "$1")" -lt 20 ]
}

# e2e_pixels A B [GEOMETRY]: how many pixels differ by more than a shade
# between screenshots A and B in GEOMETRY (the board below the menu bar by
# default; a zoomed board may be drawn from other pre-scaled images, a piece
# out of place differs by far more); where they differ is drawn in
# WORKDIR/A-B.png
e2e_pixels() {
    g=${3:-1024x690+0+30}
    convert "$work/$1.png" -crop "$g" +repage "$work/$1-part.png"
    convert "$work/$2.png" -crop "$g" +repage "$work/$2-part.png"
    compare -fuzz 5% -metric AE "$work/$1-part.png" "$work/$2-part.png" "$work/$1-$2.png" 2>&1 | cut -d' ' -f1
}

# e2e_piece_cells NAME: the ten-pixel cells of screenshot NAME below the menu
# bar whose colour is far from the playing surface's grey, one "x y" a line:
# where pieces lie (the game's window filling the screen).
e2e_piece_cells() {
    convert "$work/$1.png" -crop 1024x700+0+30 +repage -scale 10% txt:- |
        awk -F'[ ,:()]+' 'NR > 1 {
            r = $3 + 0; g = $4 + 0; b = $5 + 0
            d = (r > 127 ? r - 127 : 127 - r) + (g > 127 ? g - 127 : 127 - g) + (b > 127 ? b - 127 : 127 - b)
            if (d > 90) print $1, $2
        }'
}

# e2e_colour_cells NAME GEOMETRY PERCENT SPREAD [LIGHT]: the cells of the
# region GEOMETRY of screenshot NAME scaled to PERCENT whose channels spread
# by more than SPREAD or, with LIGHT, one of which is above LIGHT; one
# "column row" a line. The looks' felt and docks are grey, pieces are not.
e2e_colour_cells() {
    convert "$work/$1.png" -crop "$2" +repage -scale "$3%" txt:- |
        awk -F'[ ,:()]+' -v spread="$4" -v light="${5:-256}" 'NR > 1 {
            r = $3 + 0; g = $4 + 0; b = $5 + 0
            hi = r; if (g > hi) hi = g; if (b > hi) hi = b
            lo = r; if (g < lo) lo = g; if (b < lo) lo = b
            if (hi - lo > spread || hi > light) print $1, $2
        }'
}

# e2e_differs A B GEOMETRY PIXELS: true when screenshots A and B differ in at
# least PIXELS pixels of the region GEOMETRY (WxH+X+Y).
e2e_differs() {
    convert "$work/$1.png" -crop "$3" +repage "$work/$1-part.png"
    convert "$work/$2.png" -crop "$3" +repage "$work/$2-part.png"
    pixels=$(compare -metric AE "$work/$1-part.png" "$work/$2-part.png" null: 2>&1 | cut -d' ' -f1)
    [ "${pixels%.*}" -ge "$4" ]
}

# e2e_grab_point CELLS: a point inside a piece, from a file of ten-pixel
# cells ("x y" a line, as e2e_piece_cells gives): the middle of a cell whose
# four neighbours are cells too; nothing when there is none.
e2e_grab_point() {
    awk '{ seen[$1 "," $2] = 1 }
        END { for (k in seen) { split(k, p, ","); x = p[1]; y = p[2];
            if (((x-1) "," y) in seen && ((x+1) "," y) in seen && (x "," (y-1)) in seen && (x "," (y+1)) in seen) {
                print x * 10 + 5, y * 10 + 35; exit } } }' "$1"
}

# e2e_drag X Y TX TY: a drag with the left button from (X, Y) to (TX, TY)
# by way of the middle; the events arrive in order, so the release lands
# where the last move went.
e2e_drag() {
    xdotool mousemove "$1" "$2" mousedown 1
    xdotool mousemove $((($1 + $3) / 2)) $((($2 + $4) / 2))
    xdotool mousemove "$3" "$4"
    xdotool mouseup 1
}
