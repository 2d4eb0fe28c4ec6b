// The built-in help lists every key the player takes: the commands' keys as
// the menus get them, and the keys of the board and the view.
#include <gtest/gtest.h>

#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <string>

#include "package/uExecData.h"
#include "platform/DataPaths.h"
#include "platform/Streams.h"
#include "shell/CommandCaptions.h"
#include "shell/QtTestSupport.h"
#include "shell/frmHelp.h"

namespace {

// The help as a reader sees it.
std::string PlainHelp() {
    QTextDocument document;
    document.setHtml(HelpText());
    return document.toPlainText().toStdString();
}

// "Ctrl++" as the help and the menus write it.
std::string KeyText(const QKeySequence& key) {
    return key.toString(QKeySequence::NativeText).toStdString();
}

TEST(HelpKeys, TheHelpListsEveryCommandKeyAndTheBoardsKeys) {
    EnsureQtApplication();
    const std::string help = PlainHelp();
    int keys = 0;
    for (int32_t command = 0; command <= kLastCommandWithKeys; ++command)
        for (const QKeySequence& key : StandardShortcuts(command)) {
            ++keys;
            // the key with what it does, on one line
            const std::string line = KeyText(key) + "\t" + BuiltInCommandCaption(command);
            EXPECT_NE(help.find(KeyText(key)), std::string::npos) << line;
            EXPECT_NE(help.find(BuiltInCommandCaption(command)), std::string::npos) << line;
        }
    EXPECT_GT(keys, 8);
    for (const char* photo : {"Ctrl+N", "Ctrl++", "Ctrl+-", "Ctrl+0", "Ctrl+Z", "Ctrl+Shift+Z", "Wheel",
                              "Right or middle drag", "Arrow keys"})
        EXPECT_NE(help.find(photo), std::string::npos) << photo;
    for (const THelpKey& key : BoardKeys()) {
        EXPECT_NE(help.find(key.Keys), std::string::npos) << key.Keys;
        EXPECT_NE(help.find(key.Action), std::string::npos) << key.Keys;
    }
    // a key that runs two commands is listed once, naming both
    const std::vector<THelpKey> rows = CommandKeys();
    const auto n =
        std::find_if(rows.begin(), rows.end(), [](const THelpKey& r) { return r.Keys == "Ctrl+N"; });
    ASSERT_NE(n, rows.end());
    EXPECT_EQ(n->Action, "New game; New puzzle from picture");
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const THelpKey& r) { return r.Keys == "Ctrl+N"; }),
              1);
}

// Every key the photo look's menus carry is in the help.
TEST(HelpKeys, TheHelpListsThePhotoLooksMenuKeys) {
    EnsureQtApplication();
    const std::string look = FindDataFile("photo-look.jsp");
    if (look.empty()) GTEST_SKIP() << "the build has not written the photo look";
    TJigsawProject2 project;
    project.LoadFromBytes(ReadFileBytes(look));
    const std::string help = PlainHelp();
    int keys = 0;
    std::function<void(const TMenuList&)> walk = [&](const TMenuList& entries) {
        for (const auto& entry : entries) {
            if (!entry) continue;
            if (entry->Script)
                for (const QKeySequence& key : StandardShortcuts(entry->Script->ID, 0)) {
                    ++keys;
                    EXPECT_NE(help.find(KeyText(key)), std::string::npos) << entry->Caption;
                }
            walk(entry->Children);
        }
    };
    walk(project.Menus);
    EXPECT_GE(keys, 4); // new puzzle, zoom in, zoom out, fit all at least
}

} // namespace
