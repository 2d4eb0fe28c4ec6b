// What the open commands may hand the desktop, and which files count as
// inside a game's page folder.
#include <gtest/gtest.h>

#include <QUrl>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/PageFolder.h"
#include "shell/QtTestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(PageFolder, TheDesktopGetsOnlyAddressesAndTheGamesOwnFiles) {
    const fs::path dir = FreshTestFolder("velmora-pagefolder");
    const fs::path game = dir / "game";
    fs::create_directories(game / "sub");
    // Each temporary stream closes at the end of its statement, so the files are complete on disk
    // before a target is looked up.
    std::ofstream(game / "readme.txt") << "r";
    std::ofstream(game / "sub" / "doc.pdf") << "d";
    std::ofstream(dir / "secret.txt") << "s";
    // Both links lie inside game but lead out of it: link.txt ends at the file beside the folder,
    // up at the parent folder. Their paths contain no "..", so judging the spelling alone would
    // let them through.
    fs::create_symlink(dir / "secret.txt", game / "link.txt");
    fs::create_directory_symlink(dir, game / "up");
    const std::string folder = game.string() + "/";
    const QString inside = QUrl::fromLocalFile(QString::fromStdString(game.string())).toString();

    struct TCase {
        std::string Target;
        QString Expected; // empty: refused
    };
    // A refused target yields an empty QUrl, whose toString() is empty, so one comparison serves
    // both outcomes. sub/../readme.txt resolves to game/readme.txt and passes; ../secret.txt
    // resolves to dir/secret.txt, which exists, so its place is what rules it out.
    const TCase cases[] = {
        {"https://example.org/a?b=c", "https://example.org/a?b=c"},
        {"http://example.org/", "http://example.org/"},
        {"HTTP://example.org/", "http://example.org/"},
        {"mailto:ann@example.org", "mailto:ann@example.org"},
        {"readme.txt", inside + "/readme.txt"},
        {" readme.txt ", inside + "/readme.txt"},
        {"sub/doc.pdf", inside + "/sub/doc.pdf"},
        {"sub/../readme.txt", inside + "/readme.txt"},
        {(game / "readme.txt").string(), inside + "/readme.txt"},
        {inside.toStdString() + "/readme.txt", inside + "/readme.txt"},
        {"", ""},
        {"missing.txt", ""},
        {"sub", ""},
        {"../secret.txt", ""},
        {"link.txt", ""},
        {"up/secret.txt", ""},
        {(dir / "secret.txt").string(), ""},
        {"/etc/passwd", ""},
        {"file:///etc/passwd", ""},
        {"file://otherhost" + (game / "readme.txt").string(), ""},
        {"javascript:alert(1)", ""},
        {"data:text/html,<b>x</b>", ""},
        {"ftp://example.org/x", ""},
        {"smb://example.org/share", ""},
        {"sftp://example.org/x", ""},
        {"vbscript:x", ""},
        {"C:\\game\\run.exe", ""},
        {"http:///no-host", ""},
        {"mailto:", ""},
    };
    for (const TCase& c : cases) {
        const QUrl url = DesktopTarget(c.Target, folder);
        EXPECT_EQ(url.toString(), c.Expected) << c.Target;
    }
    // without a page folder no file is the game's own
    EXPECT_TRUE(DesktopTarget("readme.txt", "").isEmpty());
    // The loop accepted this same full path with a folder given; an empty folder must not act as a
    // prefix that fits every path.
    EXPECT_TRUE(DesktopTarget((game / "readme.txt").string(), "").isEmpty());
    // remove_all deletes a symbolic link itself without following it, so up, which points back at
    // dir, causes no loop.
    fs::remove_all(dir);
}

} // namespace
