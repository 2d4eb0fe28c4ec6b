#!/bin/sh
# Installs the build into a private prefix and checks that everything lands
# in its place and that the installed programs find their data there: the
# template library is in share/velmora-jigsaw/, not beside the programs.
# usage: install-test.sh BUILD-FOLDER WORK-FOLDER
set -u
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
fail=0
bad() {
    echo "FAIL $*"
    fail=1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

for f in bin/velmora-jigsaw bin/velmora-pack share/velmora-jigsaw/all.qxjc share/velmora-jigsaw/photo-look.jsp \
    share/applications/velmora-jigsaw.desktop share/applications/velmora-jigsaw-puzzles.desktop \
    share/metainfo/org.velmora.Jigsaw.metainfo.xml share/mime/packages/velmora-jigsaw.xml \
    share/icons/hicolor/scalable/apps/velmora-jigsaw.svg share/icons/hicolor/16x16/apps/velmora-jigsaw.png \
    share/icons/hicolor/256x256/apps/velmora-jigsaw.png share/man/man1/velmora-pack.1.gz \
    share/man/man6/velmora-jigsaw.6.gz share/doc/velmora-jigsaw/copyright; do
    [ -f "$prefix/$f" ] || bad "not installed: $f"
done
[ -e "$prefix/bin/all.qxjc" ] && bad "the template library is installed among the programs"
for game in velmora-demo velmora-demo-skin velmora-demo-fullscreen; do
    if [ -x "$build/bin/$game" ]; then
        [ -x "$prefix/bin/$game" ] || bad "not installed: bin/$game"
        [ -e "$prefix/share/man/man6/$game.6.gz" ] || bad "no manual page for $game"
    fi
done
gzip -t "$prefix/share/man/man1/velmora-pack.1.gz" || bad "velmora-pack.1.gz is no gzip file"

# the installed velmora-pack takes the installed library when none is given
convert -size 160x120 gradient:orange-purple "$work/pic.jpg" || exit 1
printf '{"pictures": [{"file": "pic.jpg", "min": 0, "max": 24}]}\n' >"$work/game.json"
if "$prefix/bin/velmora-pack" create "$work/game.json" -o "$work/game.jsp" >"$work/create.log" 2>&1; then
    "$prefix/bin/velmora-pack" inspect "$work/game.jsp" | grep -q '^PieceTemplates: [1-9]' ||
        bad "the package made by the installed velmora-pack carries no templates"
else
    bad "the installed velmora-pack found no template library: $(cat "$work/create.log")"
fi

[ "$fail" -eq 0 ] && echo "ok   installed layout"
exit $fail
