/*
 * Loads small pages, written to a temporary folder, into the HTML window and checks what the user
 * sees, which commands clicks turn into, what a page can reach, and how the window is sized. The
 * fixture puts a recorder in place of the script executor, so commands are collected in Commands
 * instead of being run. Loading and clicking are asynchronous: a test first waits in Load for the
 * page to be set up, then reads it with scripts, clicks, and waits for the recorded commands.
 * Calls that block until their page closes are driven from callbacks and timers that must be in
 * place beforehand.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QWebEnginePage>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "package/HighScore.h"
#include "package/uScriptAction.h"
#include "shell/HtmlTestSupport.h"
#include "shell/QtTestSupport.h"
#include "shell/frmHTML.h"

namespace {

// One recorded command. Values holds copies, so a test can look at them long after the call that
// delivered them.
struct TCommand {
    int32_t Command = 0;
    std::vector<std::pair<int32_t, std::string>> Values; // kind, bytes
};

class HtmlPage : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes pages
        // into a folder that was not created.
        ASSERT_TRUE(Dir.isValid());
        // The executor is shared by the whole program and this one refers to the fixture, so
        // TearDown has to take it out again before the fixture is destroyed.
        SetScriptExecutor([this](void*, int32_t command, const TScriptParameter& parameter) {
            TCommand c{command, {}};
            for (int32_t i = 0; i < parameter.Count(); ++i)
                c.Values.emplace_back(parameter.Items(i).Kind, parameter.Items(i).AsText());
            Commands.push_back(c);
        });
    }
    void TearDown() override { SetScriptExecutor(nullptr); }

    // The name may contain a subfolder, which must already exist. EXPECT is used because the
    // ASSERT macros cannot be used in a function that returns a value.
    std::string WritePage(const std::string& name, const std::string& html) {
        const QString path = Dir.filePath(QString::fromStdString(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.data(), qint64(html.size()));
        return path.toStdString();
    }

    // Navigates and waits until the page is set up.
    bool Load(TfrmHTML& window, const std::string& path) {
        // The callback is set before Navigate so that completion cannot be missed, and removed
        // afterwards because it refers to this local flag. A page that is not ready within 60
        // seconds gives false.
        bool complete = false;
        window.OnComplete = [&](TfrmHTML&) { complete = true; };
        window.Navigate(path);
        const bool ok = QTest::qWaitFor([&] { return complete; }, 60000);
        window.OnComplete = nullptr;
        return ok;
    }
    // Scripts get a long time to answer: the page's renderer is a process
    // of its own, slow to start on a loaded machine.
    static constexpr int kScriptMs = 60000;
    // Reads textContent, so markup inserted as plain text comes back literally instead of as
    // elements.
    static QString Text(TfrmHTML& window, const char* id) {
        return window.RunScript(QString("document.getElementById('%1').textContent").arg(id), kScriptMs)
            .toString();
    }
    // A failed ASSERT in here leaves only this helper; the test that called it goes on with its
    // next line.
    static void Click(TfrmHTML& window, const char* id) {
        ASSERT_TRUE(UserClick(window, id, kScriptMs)) << id;
    }
    // Returns as soon as at least n commands are recorded. A test that wants exactly n has to
    // check the size as well.
    bool WaitForCommands(size_t n) {
        return QTest::qWaitFor([&] { return Commands.size() >= n; }, 30000);
    }

    QTemporaryDir Dir;
    std::vector<TCommand> Commands;
};

// Placeholders in the page's text are replaced whatever their case, while text inside scripts is
// left alone. The values go in as plain text and are not searched for placeholders again.
TEST_F(HtmlPage, PlaceholdersAreFilledAsPlainTextIgnoringCase) {
    THighScore table;
    // Five entries with times of 60, 120, 180, 240 and 300 seconds, shown as 00:01:00 to 00:05:00.
    for (int i = 0; i < 5; ++i)
        table.AddEntry({"P" + std::to_string(i), 60 * (i + 1), hsNormal});
    table.AddEntry({"", 3725, hsNormal}); // an empty name shows as a space
    // One second would be the best time of all, so this entry would show up in the first row if
    // the levels were mixed.
    table.AddEntry({"Other", 1, hsHard});

    std::string body;
    // Ten rows are asked for but the normal level has six entries, so rows 6 to 9 must show a
    // single space for name and time. The time placeholders are written in lower case to test that
    // case is ignored.
    for (int i = 0; i < 10; ++i)
        body += "<p id=n" + std::to_string(i) + ">HIGHSCORE_NAME_" + std::to_string(i) + "</p><p id=t" +
                std::to_string(i) + ">highscore_time_" + std::to_string(i) + "</p>";
    const std::string path =
        WritePage("scores.htm", "<html><head><title>Best Times</title></head><body>" + body +
                                    "<p id=time>Time: Current_Time.</p><p id=pic>CURRENT_BITMAP_NAME</p>"
                                    "<p id=name>[current_name][CURRENT_NAME]</p><p id=tag>CURRENT_NAME</p>"
                                    "<script>var keep = 'CURRENT_TIME';</script></body></html>");

    TfrmHTML window;
    window.HighScore = &table;
    window.Level = hsNormal;
    window.TimerCount = 3725;
    // Contains a tag and an entity on purpose. If it were inserted as markup, the text read back
    // would lack the tags and show a bare ampersand.
    window.CurrentBitmapName = "Sunset <b>&amp;</b>";
    window.CurrentName = "CURRENT_NAME and CURRENT_TIME"; // never replaced again
    window.show();
    ASSERT_TRUE(Load(window, path));

    EXPECT_EQ(window.windowTitle(), "Best Times");
    // Row 5 is the entry without a name: its name is blank but its time is not, since 3725 seconds
    // is 1 hour, 2 minutes and 5 seconds.
    const char* names[] = {"P0", "P1", "P2", "P3", "P4", " ", " ", " ", " ", " "};
    const char* times[] = {"00:01:00", "00:02:00", "00:03:00", "00:04:00", "00:05:00",
                           "01:02:05", " ",        " ",        " ",        " "};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Text(window, ("n" + std::to_string(i)).c_str()), names[i]) << i;
        EXPECT_EQ(Text(window, ("t" + std::to_string(i)).c_str()), times[i]) << i;
    }
    EXPECT_EQ(Text(window, "time"), "Time: 01:02:05.");
    EXPECT_EQ(Text(window, "pic"), "Sunset <b>&amp;</b>");
    EXPECT_EQ(Text(window, "name"), "[CURRENT_NAME and CURRENT_TIME][CURRENT_NAME and CURRENT_TIME]");
    EXPECT_EQ(window.RunScript("keep").toString(), "CURRENT_TIME");
}

// With HighScore left unset, the table's placeholders stay as they were written, while
// CURRENT_TIME is still filled in.
TEST_F(HtmlPage, WithoutTableTheHighScorePlaceholdersStay) {
    const std::string path = WritePage(
        "entry.htm", "<html><body><p id=n>HIGHSCORE_NAME_0 HIGHSCORE_TIME_9</p><p id=t>CURRENT_TIME</p>"
                     "</body></html>");
    TfrmHTML window;
    window.TimerCount = 5;
    window.show();
    ASSERT_TRUE(Load(window, path));
    EXPECT_EQ(Text(window, "n"), "HIGHSCORE_NAME_0 HIGHSCORE_TIME_9");
    EXPECT_EQ(Text(window, "t"), "00:00:05");
}

// Each element is clicked in the same loaded page and must produce exactly one command. The page's
// address at the end must be the one it started with.
TEST_F(HtmlPage, ClicksBecomeCommandsWithoutNavigating) {
    struct TCase {
        const char* Id;
        const char* Element;
        int32_t Command;
        int32_t Kind; // 0: no value
        std::string Value;
    };
    const std::string dir = Dir.path().toStdString();
    // A link that is no known action becomes command 11 with its full address. A relative link is
    // first resolved against the page's folder, so act_new_game in lower case arrives as a file
    // URL.
    const std::string fileUrl = "file://" + dir + "/";
    // Integers are compared as four bytes, low byte first, so ACT_PLAY_2 gives 02 00 00 00; the
    // explicit length keeps the zero bytes, at which a plain C string would end. Clicks on inner
    // elements count for the nearest enclosing link or button: inbutton lies in a button inside a
    // link, and the button's ACT_LOAD_GAME wins.
    const TCase cases[] = {
        {"none", "<a id=none href='ACT_NONE'>x</a>", 0, 0, ""},
        {"exit", "<a id=exit href='x/ACT_EXIT_APP'>x</a>", 3, 0, ""},
        {"exitnc", "<a id=exitnc href='ACT_EXIT_APP_NO_CONFIRM'>x</a>", 16, 0, ""},
        {"about", "<a id=about href='ACT_ABOUT_DLG'>x</a>", 5, 0, ""},
        {"new", "<a id=new href='http://example.invalid/ACT_NEW_GAME'>x</a>", 15, 0, ""},
        {"load", "<a id=load href='ACT_LOAD_GAME'>x</a>", 1, 0, ""},
        {"exec", "<a id=exec href='ACT_EXECUTE_APP' target='readme.txt'>x</a>", 17, spkText, "readme.txt"},
        {"play2", "<a id=play2 href='ACT_PLAY_2'>x</a>", 14, spkInteger, std::string("\x02\0\0\0", 4)},
        {"playx", "<a id=playx href='ACT_PLAY_X'>x</a>", 0, 0, ""},
        {"lower", "<a id=lower href='act_new_game'>x</a>", 11, spkText, fileUrl + "act_new_game"},
        {"web", "<a id=web href='http://example.invalid/page.htm'>x</a>", 11, spkText,
         "http://example.invalid/page.htm"},
        {"button", "<button id=button name='ACT_NEW_GAME'>b</button>", 15, 0, ""},
        {"buttonexec", "<button id=buttonexec name='ACT_EXECUTE_APP' value='run.sh'>b</button>", 17, spkText,
         "run.sh"},
        {"img", "<a href='ACT_ABOUT_DLG'><img id=img width=10 height=10></a>", 5, 0, ""},
        {"badge", "<a href='ACT_PLAY_1'><div><img width=10 height=10><span id=badge>2</span></div></a>", 14,
         spkInteger, std::string("\x01\0\0\0", 4)},
        {"inbutton", "<a href='ACT_NONE'><button name='ACT_LOAD_GAME'><b id=inbutton>b</b></button></a>", 1,
         0, ""},
        {"input", "<input id=input type=button value=go>", 0, 0, ""},
    };
    std::string body;
    for (const TCase& c : cases)
        body += std::string(c.Element) + "\n";
    // These two are kept out of the table because neither of them may produce a command.
    body += "<a id=close href='ACT_CLOSE'>c</a><span id=plain>plain</span>";
    const std::string path = WritePage("actions.htm", "<html><body>" + body + "</body></html>");

    TfrmHTML window;
    window.show();
    ASSERT_TRUE(Load(window, path));
    const QUrl start = window.Page()->url();
    for (const TCase& c : cases) {
        // Emptied for each case, so the wait below can only be ended by this click.
        Commands.clear();
        Click(window, c.Id);
        ASSERT_TRUE(WaitForCommands(1)) << c.Id;
        ASSERT_EQ(Commands.size(), 1u) << c.Id;
        EXPECT_EQ(Commands[0].Command, c.Command) << c.Id;
        // For cases without a value the parameter is not compared, except for playx, where it must
        // be empty.
        if (c.Kind == 0) {
            if (std::string(c.Id) == "playx") { // the number's value is dropped
                EXPECT_TRUE(Commands[0].Values.empty()) << c.Id;
            }
            continue;
        }
        ASSERT_EQ(Commands[0].Values.size(), 1u) << c.Id;
        EXPECT_EQ(Commands[0].Values[0].first, c.Kind) << c.Id;
        EXPECT_EQ(Commands[0].Values[0].second, c.Value) << c.Id;
    }
    // an element without an action runs nothing, not even the last command
    Commands.clear();
    // The click on plain text gives nothing to wait for. The close link after it does, and once
    // the window is hidden neither click may have recorded a command.
    Click(window, "plain");
    Click(window, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 30000));
    EXPECT_TRUE(Commands.empty());
    EXPECT_EQ(window.Page()->url(), start);
}

// Calls the text-to-action step directly, without a window, to cover forms that are awkward to
// click.
TEST_F(HtmlPage, ActionTableIsCaseSensitiveOnTheLastSegment) {
    struct TCase {
        std::string Text;
        int32_t Command;
    };
    // Only the part after the last slash is matched, so a trailing slash leaves nothing to match
    // and the whole text becomes an address for command 11. The play action is found even behind
    // other letters: xACT_PLAY_12 gives 14 with the value 12. With no number, or with 99999999999,
    // which is above the 32-bit limit of 2147483647, it becomes command 0.
    const TCase cases[] = {
        {"ACT_CLOSE", -1},    {"a/b/ACT_NEW_GAME", 15}, {"ACT_NEW_GAME/", 11},       {"ACT_New_Game", 11},
        {"xACT_PLAY_12", 14}, {"ACT_PLAY_", 0},         {"ACT_PLAY_99999999999", 0}, {"", 11},
    };
    for (const TCase& c : cases) {
        TScriptItem item;
        // The item starts with an ID and a text that no case expects, which shows what the call
        // replaced and what it left alone.
        item.ID = 42;
        item.AddText("old");
        TfrmHTML::ActionFromText(c.Text, "", item);
        EXPECT_EQ(item.ID, c.Command) << c.Text;
        if (c.Command == -1) {
            EXPECT_EQ(item.Parameter().Items(0).AsText(), "old"); // left unchanged
        } else if (c.Command == 11) {
            EXPECT_EQ(item.Parameter().Items(0).AsText(), c.Text);
        } else if (c.Command == 14) {
            EXPECT_EQ(item.Parameter().Items(0).AsInteger(), 12);
        }
    }
}

// HtmlEntryName shows the page, waits, and hands back the name in the form. On this page the close
// link must not end the wait; submitting the form does.
TEST_F(HtmlPage, EntryPageReturnsTheTypedName) {
    const std::string path =
        WritePage("entry.htm", "<html><body><p id=who>CURRENT_NAME CURRENT_BITMAP_NAME CURRENT_TIME</p>"
                               "<a id=close href='ACT_CLOSE'>close</a>"
                               "<form name='ACT_NEW_HIGHSCORE_ENTRY' action='http://example.invalid/'>"
                               "<input type=text name=HIGHSCORE_ENTRY_NAME value=''>"
                               "<input id=ok type=submit value=OK></form></body></html>");
    // The request carries the values for the placeholders as well as the size. The 61 seconds must
    // appear as 00:01:01.
    THtmlEntryRequest request;
    request.PagePath = path;
    request.Width = 500;
    request.Height = 300;
    request.CurrentName = "Ann";
    request.CurrentBitmapName = "Lake";
    request.TimerCount = 61;
    QString shown;
    bool stillOpenAfterClose = false;
    // HtmlEntryName creates the window itself and blocks, so this callback is the test's only way
    // to get hold of it.
    request.Prepare = [&](TfrmHTML& window) {
        window.OnComplete = [&](TfrmHTML& w) {
            w.OnComplete = nullptr;
            QTimer::singleShot(0, &w, [&] {
                shown = Text(w, "who");
                Click(w, "close");
                // the click has reached the window once it is the sink's script item
                const bool clicked = QTest::qWaitFor([&] { return w.Sink().ScriptItem.ID == -1; }, 30000);
                // Recorded only if the click really arrived; otherwise a page that is still open
                // would prove nothing.
                stillOpenAfterClose = clicked && w.isVisible();
                w.RunScript("document.getElementsByName('HIGHSCORE_ENTRY_NAME')[0].value = 'Zo\u00eb'; true",
                            kScriptMs);
                Click(w, "ok");
            });
        };
    };
    // a page that is never driven does not hold the test for ever
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* page = dynamic_cast<TfrmHTML*>(w)) page->close();
    });
    // Longer than the other guards, because several steps on this page may each take up to a
    // minute.
    guard.start(180000);
    std::string name;
    // Runs the page to its end and returns true only when a name was entered. Closing the window
    // instead gives false, so the guard makes this check fail.
    ASSERT_TRUE(HtmlEntryName(request, name));
    // The last letter comes back as the single byte EB, not as the two bytes C3 AB it has in
    // UTF-8.
    EXPECT_EQ(name, "Zo\xEB");
    EXPECT_EQ(shown, "Ann Lake 00:01:01");
    EXPECT_TRUE(stillOpenAfterClose);
    EXPECT_TRUE(Commands.empty()); // the entry page runs no commands
}

// A page that cannot be found still ends in a completed load, because the error page takes its
// place. That is why Load is expected to succeed here.
TEST_F(HtmlPage, MissingPageShowsTheErrorPageInTheSameWindow) {
    TfrmHTML window;
    window.show();
    // The angle brackets test that the path is put into the error page as text. Taken as a tag,
    // the part <1> could not be read back unchanged.
    const std::string missing = Dir.filePath("missing<1>.htm").toStdString();
    ASSERT_TRUE(Load(window, missing));
    EXPECT_EQ(window.windowTitle(), "Error Loading");
    EXPECT_EQ(window.RunScript("document.body.textContent").toString(),
              QString::fromStdString("URL:" + missing + " cannot be found."));
}

// The page tries a stylesheet, an image, a frame and a fetch from a real listening server, so a
// request that got out would be counted as a connection. It also tries to open a second window,
// which must give null.
TEST_F(HtmlPage, OnlyLocalRequestsAreMade) {
    // a server on this machine that no page may reach
    QTcpServer server;
    // No port is given, so the system picks a free one; serverPort below tells which.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // One signal can stand for several waiting connections, so all of them are taken and
        // counted.
        while (QTcpSocket* s = server.nextPendingConnection()) {
            ++connections;
            s->close();
        }
    });
    const std::string remote = "http://127.0.0.1:" + std::to_string(server.serverPort());
    const std::string path = WritePage(
        "net.htm", "<html><head><link rel=stylesheet href='" + remote +
                       "/s.css'></head><body>"
                       "<img src='" +
                       remote + "/remote.png'><iframe src='" + remote +
                       "/frame.htm'></iframe>"
                       "<script>fetch('" +
                       remote +
                       "/fetch').catch(function () {});"
                       "var opened = window.open('other.htm'); var openedNull = opened === null;</script>"
                       "</body></html>");
    TfrmHTML window;
    window.show();
    ASSERT_TRUE(Load(window, path));
    EXPECT_TRUE(window.RunScript("openedNull").toBool());
    // page scripts cannot navigate the window away either
    const QUrl start = window.Page()->url();
    window.RunScript(QString::fromStdString("location.href = '" + remote + "/away'; true"));
    // Navigation starts only after the script has returned, so the address is checked after a
    // pause.
    QTest::qWait(500);
    EXPECT_EQ(window.Page()->url(), start);
    EXPECT_EQ(connections, 0);
    // Nothing but the server's own addresses may be on the list. That none of them got through is
    // shown by the connection count above.
    for (const QString& blocked : window.BlockedRequests())
        EXPECT_TRUE(blocked.startsWith(QString::fromStdString(remote))) << blocked.toStdString();
}

// All pages are loaded into one window and each step builds on the size the last one left, so the
// order matters. On a screen 1920 wide the width goes from 300 to 1820, stays there for the text,
// reaches 1920 for the huge page and keeps it for the narrow one.
TEST_F(HtmlPage, WindowGrowsToThePageButNeverShrinks) {
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    const std::string narrow =
        WritePage("narrow.htm", "<html><body><div style='width:100px'>n</div></body></html>");
    std::string words;
    for (int i = 0; i < 300; ++i)
        words += "word ";
    const std::string text = WritePage("text.htm", "<html><body><p>" + words + "</p></body></html>");
    // Without the body's margin the page is exactly as wide as its div, so the window's width can
    // be compared with an exact number.
    const std::string wide = WritePage(
        "wide.htm", "<html><body style='margin:0'><div style='width:" + std::to_string(screenWidth - 100) +
                        "px;height:10px'></div></body></html>");
    const std::string huge =
        WritePage("huge.htm", "<html><body><div style='width:" + std::to_string(screenWidth + 500) +
                                  "px;height:10px'></div></body></html>");
    TfrmHTML window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(Load(window, narrow));
    EXPECT_EQ(window.width(), 300);
    // A page that fits gets its horizontal scrolling turned off. The wide page below must not.
    EXPECT_EQ(window.RunScript("document.body.style.overflowX").toString(), "hidden");

    ASSERT_TRUE(Load(window, wide));
    EXPECT_EQ(window.width(), screenWidth - 100);
    // The wide page is only 10 pixels high, so the window grows in width alone.
    EXPECT_EQ(window.height(), 200);
    EXPECT_NE(window.RunScript("document.body.style.overflowX").toString(), "hidden");

    // text wraps at the window's width and does not widen it
    ASSERT_TRUE(Load(window, text));
    EXPECT_EQ(window.width(), screenWidth - 100);
    EXPECT_GT(window.height(), 200);

    ASSERT_TRUE(Load(window, huge));
    EXPECT_EQ(window.width(), screenWidth);
    ASSERT_TRUE(Load(window, narrow));
    EXPECT_EQ(window.width(), screenWidth);
}

// Follows one page pointer through refused parameters, a page shown without waiting, and a page
// that waits. The window is created once and then reused.
TEST_F(HtmlPage, PageCommandKeepsOneWindow) {
    const std::string path = WritePage("menu.htm", "<html><head><title>Menu</title></head><body>"
                                                   "<p id=t>CURRENT_TIME CURRENT_NAME</p>"
                                                   "<a id=new href='ACT_NEW_GAME'>new</a></body></html>");
    THtmlPageContext context;
    context.Time = 7;
    context.PlayerName = "Bo";
    // The folder ends in a slash, and the page's name in the command is relative to it.
    context.BaseFolder = Dir.path().toStdString() + "/";
    std::unique_ptr<TfrmHTML> page;
    bool closeAfter = false;

    TScriptParameter two;
    two.AddText("menu.htm");
    two.AddText("x");
    // With two values the command does nothing at all: no window is made and the flag stays false.
    ShowPage(page, two, context, closeAfter);
    EXPECT_FALSE(page);
    EXPECT_FALSE(closeAfter);

    TScriptParameter number;
    number.AddInteger(3);
    ShowPage(page, number, context, closeAfter);
    EXPECT_FALSE(page);
    EXPECT_TRUE(closeAfter); // set before the kind is looked at

    TScriptParameter bad;
    bad.AddText("menu.htm,wide,300");
    // The window already exists when the size is read, so after the exception it is there but has
    // never been shown.
    EXPECT_THROW(ShowPage(page, bad, context, closeAfter), EConvertError);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isVisible());

    // modeless: shown without waiting, at the size the command gives
    TScriptParameter sized;
    // Blanks around the numbers are allowed: " 420 " is read as 420.
    sized.AddText("menu.htm, 420 ,250");
    bool complete = false;
    ShowPage(page, sized, context, closeAfter);
    TfrmHTML* first = page.get();
    // Setting this after ShowPage is early enough here, because the call does not wait and the
    // load is finished by the events that qWaitFor runs.
    page->OnComplete = [&](TfrmHTML&) { complete = true; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return complete; }, 60000));
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->size(), QSize(420, 250));
    EXPECT_EQ(page->windowTitle(), "Menu");
    EXPECT_EQ(Text(*page, "t"), "00:00:07 Bo");
    CloseHtmlPageAfterCommand(page.get(), true); // only a modal page closes
    EXPECT_TRUE(page->isVisible());

    // modal during the start-up actions: the first command closes it
    context.InStartActions = true;
    context.PlayerName = "Cy";
    // Replaces the fixture's recorder with one that also closes the page after a command, as the
    // waiting page needs. Without that, ShowPage below would block until the guard closed the
    // window.
    SetScriptExecutor([&](void*, int32_t command, const TScriptParameter&) {
        Commands.push_back({command, {}});
        CloseHtmlPageAfterCommand(page.get(), closeAfter);
    });
    // Has to be in place before ShowPage, which this time returns only when the page has closed.
    // The new name Cy shows that the reused window takes its values from the context again.
    page->OnComplete = [&](TfrmHTML& w) {
        w.OnComplete = nullptr;
        QTimer::singleShot(0, &w, [&] {
            EXPECT_EQ(Text(w, "t"), "00:00:07 Cy");
            Click(w, "new");
        });
    };
    TScriptParameter plain;
    plain.AddText("menu.htm");
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { page->close(); });
    guard.start(180000);
    ShowPage(page, plain, context, closeAfter);
    // The pointer is the one from the first showing, so the page was loaded again into the same
    // window.
    EXPECT_EQ(page.get(), first);
    EXPECT_FALSE(page->isVisible());
    ASSERT_EQ(Commands.size(), 1u);
    EXPECT_EQ(Commands[0].Command, 15);
    EXPECT_EQ(page->ModalResult(), TModalResult::mrOk);
}

// The page lies in game, and the files it must not reach lie one level up. It tries them by
// relative path, by absolute address, through a symbolic link, in a frame and by script, next to
// two files of its own that must load.
TEST_F(HtmlPage, APageReadsNoFileOutsideItsFolder) {
    namespace fs = std::filesystem;
    const fs::path root = Dir.path().toStdString();
    fs::create_directories(root / "game");
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>";
    WritePage("game/in.svg", svg);
    WritePage("secret.svg", svg);
    WritePage("secret.txt", "SECRET");
    WritePage("secret.css", "body { color: rgb(1, 2, 3); }");
    WritePage("secret.htm", "<html><body>SECRET</body></html>");
    WritePage("game/inside.txt", "INSIDE");
    // The link itself is inside the page's folder but its target is not, so this fails if only the
    // written path is compared.
    fs::create_symlink(root / "secret.svg", root / "game" / "link.svg");
    const std::string outside = "file://" + (root / "secret.svg").string();
    const std::string page = WritePage(
        "game/page.htm",
        "<html><head><link rel=stylesheet href='../secret.css'></head><body>"
        "<img id=in src='in.svg'><img id=up src='../secret.svg'><img id=link src='link.svg'>"
        "<img id=abs src='" +
            outside +
            "'><iframe src='../secret.htm'></iframe>"
            "<script>"
            "function read(u) { try { var x = new XMLHttpRequest(); x.open('GET', u, false); x.send();"
            "  return x.responseText; } catch (e) { return 'refused'; } }"
            "var readUp = read('../secret.txt'), readInside = read('inside.txt');"
            "</script></body></html>");
    TfrmHTML window;
    // Names the folder the page may read from. The page's own files below it are still expected to
    // load.
    window.PageFolder = (root / "game").string() + "/";
    window.show();
    ASSERT_TRUE(Load(window, page));
    // naturalWidth is 8 for the loaded picture and 0 for an image that did not load.
    auto loaded = [&](const char* id) {
        return window.RunScript(QString("document.getElementById('%1').naturalWidth").arg(id), kScriptMs)
            .toInt();
    };
    // the page's own files load
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded("in") == 8; }, 30000));
    for (const char* id : {"up", "link", "abs"})
        EXPECT_EQ(loaded(id), 0) << id;
    EXPECT_EQ(window.RunScript("readUp").toString(), "refused");
    EXPECT_EQ(window.RunScript("readInside").toString(), "INSIDE");
    // Black is the default text colour. If the stylesheet from outside had been applied, this
    // would read rgb(1, 2, 3).
    EXPECT_EQ(window.RunScript("getComputedStyle(document.body).color").toString(), "rgb(0, 0, 0)");
    const QStringList blocked = window.BlockedRequests();
    // The requests must also be listed, which shows that they were made and refused rather than
    // never attempted.
    for (const char* name : {"secret.css", "secret.svg", "link.svg", "secret.htm"})
        EXPECT_TRUE(blocked.filter(name).size() > 0) << name;

    // a page itself outside the folder, or reached through a link, is not shown
    fs::create_symlink(root / "secret.htm", root / "game" / "door.htm");
    // The same rule for the page itself: named directly, through "..", and through a symbolic link
    // inside the folder. In all three cases the error page must appear and none of the file's
    // text.
    for (const fs::path& path :
         {root / "secret.htm", root / "game" / ".." / "secret.htm", root / "game" / "door.htm"}) {
        ASSERT_TRUE(Load(window, path.string())) << path;
        EXPECT_EQ(window.windowTitle(), "Error Loading") << path;
        EXPECT_FALSE(window.RunScript("document.body.textContent").toString().contains("SECRET")) << path;
    }
}

// The page clicks its own link and button by script when it loads, every 20 milliseconds, and
// again inside the user's mouse press. Only the user's one real click may become a command.
TEST_F(HtmlPage, OnlyTheUsersOwnClicksRunActions) {
    const std::string path = WritePage(
        "clicks.htm",
        "<html><body><a id=new href='ACT_NEW_GAME'>new</a><button id=b name='ACT_ABOUT_DLG'>b</button>"
        "<script>function fake() {"
        "  document.getElementById('new').click();"
        "  document.getElementById('b').dispatchEvent(new MouseEvent('click', {bubbles: true}));"
        "}"
        // the page keeps itself from navigating away while it fakes clicks
        "document.addEventListener('click', function (e) { e.preventDefault(); }, true);"
        "fake(); setInterval(fake, 20);"
        "document.addEventListener('mousedown', fake, true);</script></body></html>");
    TfrmHTML window;
    window.show();
    ASSERT_TRUE(Load(window, path));
    // Time for some twenty rounds of scripted clicks, none of which may have run anything.
    QTest::qWait(500);
    EXPECT_TRUE(Commands.empty());
    // a report that no click of the user stands behind runs nothing either
    window.Sink().click(QJsonObject{{"kind", "link"}, {"text", "ACT_EXIT_APP"}});
    EXPECT_TRUE(Commands.empty());

    Click(window, "new");
    ASSERT_TRUE(WaitForCommands(1));
    // A wrongly accepted click could still arrive after the first command, so the count is checked
    // only after another pause.
    QTest::qWait(500);
    ASSERT_EQ(Commands.size(), 1u); // the page's clicks inside the user's did nothing
    EXPECT_EQ(Commands[0].Command, 15);
}

// The page notes the time of each tick of a timer. The notes are read after the window is shown
// again, and none may fall into the time it was hidden.
TEST_F(HtmlPage, AHiddenPageRunsNothing) {
    const std::string path = WritePage(
        "timer.htm", "<html><body><script>var ticks = [];"
                     "setInterval(function () { ticks.push(Date.now()); }, 10);</script></body></html>");
    TfrmHTML window;
    window.show();
    ASSERT_TRUE(Load(window, path));
    // Makes sure the timer is really ticking first; otherwise finding no ticks later would prove
    // nothing.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.RunScript("ticks.length", kScriptMs).toInt() > 3; }, 30000));
    window.hide();
    // Hiding takes a moment to reach the page, so ticks in the first 300 milliseconds are allowed.
    // That leaves about 2.7 seconds, in which a running 10 millisecond timer would tick some 270
    // times.
    const qint64 hidden = QDateTime::currentMSecsSinceEpoch() + 300;
    QTest::qWait(3000);
    const qint64 shown = QDateTime::currentMSecsSinceEpoch();
    window.show();
    // Page and test both count milliseconds since 1970 on the same machine, so their times can be
    // compared directly.
    const int whileHidden =
        window
            .RunScript(QString("ticks.filter(function (t) { return t > %1 && t < %2; }).length")
                           .arg(hidden)
                           .arg(shown),
                       kScriptMs)
            .toInt();
    EXPECT_EQ(whileHidden, 0);
    // and it runs again once shown
    const int now = window.RunScript("ticks.length", kScriptMs).toInt();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.RunScript("ticks.length", kScriptMs).toInt() > now; }, 30000));
}

// The page sets up a peer connection that would ask a STUN server for its address. The server is a
// plain UDP socket that counts whatever arrives, and nothing may.
TEST_F(HtmlPage, WebRtcSendsNothing) {
    // a STUN server on this machine that no page may reach
    QUdpSocket stun;
    // Port 0 lets the system choose a free one, which localPort then reports.
    ASSERT_TRUE(stun.bind(QHostAddress::LocalHost, 0));
    int datagrams = 0;
    QObject::connect(&stun, &QUdpSocket::readyRead, [&] {
        while (stun.hasPendingDatagrams()) {
            stun.receiveDatagram();
            ++datagrams;
        }
    });
    const std::string server = "127.0.0.1:" + std::to_string(stun.localPort());
    // The data channel is needed because an offer with no media and no channel gives the
    // connection nothing to gather addresses for. The variable state records how far it got,
    // including a failure or a missing WebRTC.
    const std::string path = WritePage(
        "rtc.htm", "<html><body><script>var state = 'none';"
                   "try { var pc = new RTCPeerConnection({iceServers: [{urls: 'stun:" +
                       server +
                       "'}]});"
                       "  pc.createDataChannel('x');"
                       "  pc.onicegatheringstatechange = function () { state = pc.iceGatheringState; };"
                       "  pc.createOffer().then(function (o) { return pc.setLocalDescription(o); })"
                       "    .catch(function () { state = 'failed'; });"
                       "} catch (e) { state = 'no WebRTC'; }</script></body></html>");
    TfrmHTML window;
    window.show();
    ASSERT_TRUE(Load(window, path));
    // The result is dropped on purpose, since either outcome is fine. The wait only gives the
    // connection time to try.
    static_cast<void>(
        QTest::qWaitFor([&] { return window.RunScript("state", kScriptMs).toString() == "complete"; },
                        5000)); // gathering may also just stop
    // One more second for a datagram that is still on its way.
    QTest::qWait(1000);
    EXPECT_EQ(datagrams, 0) << window.RunScript("state").toString().toStdString();
}

// Sizes from a command and from a package are brought into range before the window is shown: at
// least 100 by 100, at most the usable area of the screen.
TEST_F(HtmlPage, PageSizesStayOnTheScreen) {
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    const std::string path = WritePage("menu.htm", "<html><body>m</body></html>");
    THtmlPageContext context;
    context.BaseFolder = Dir.path().toStdString() + "/";
    std::unique_ptr<TfrmHTML> page;
    bool closeAfter = false;
    struct TCase {
        const char* Command;
        QSize Size;
    };
    // Width and height are limited separately. 5 and -3 both become 100, while 300 with
    // 2147483647, the largest 32-bit value, keeps its width and gets the height of the screen.
    const TCase cases[] = {
        {"menu.htm,32767,32767", screen},
        {"menu.htm,5,-3", QSize(100, 100)},
        {"menu.htm,300,2147483647", QSize(300, screen.height())},
    };
    // The size is already final when ShowPage returns, so the loop does not wait for the page to
    // load.
    for (const TCase& c : cases) {
        TScriptParameter sized;
        sized.AddText(c.Command);
        ShowPage(page, sized, context, closeAfter);
        EXPECT_EQ(page->size(), c.Size) << c.Command;
    }
    page.reset();

    // the entry page's size from the package
    THtmlEntryRequest request;
    request.PagePath = path;
    request.Width = 32767;
    request.Height = 32767;
    QSize entrySize;
    // The window already has its final size when this is called. The zero timer closes it as soon
    // as HtmlEntryName starts to wait, so the call ends without a name and returns false.
    request.Prepare = [&](TfrmHTML& w) {
        entrySize = w.size();
        QTimer::singleShot(0, &w, [&w] { w.close(); });
    };
    std::string name;
    EXPECT_FALSE(HtmlEntryName(request, name));
    EXPECT_EQ(entrySize, screen);
}

} // namespace
