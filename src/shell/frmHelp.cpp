/*
 * Builds the built-in help as one rich-text string and shows it in a dialog of fixed size. Two
 * fixed texts surround a single table, filled first with the hand-written rows of BoardKeys and
 * then with the rows CommandKeys collects from StandardShortcuts. The dialog's constructor takes
 * the finished string from HelpText, measures it at a chosen width and sizes the scroll area and
 * window from the result. A changed menu shortcut therefore shows up here by itself, while a key
 * the board handles itself needs its row edited by hand.
 */
#include "shell/frmHelp.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "shell/CommandCaptions.h"
#include "shell/GameDialog.h"

namespace {

// Goes into the label's rich text unescaped, so a literal "<" or "&" added here has to be written
// as an entity. The line breaks count as plain spaces.
const char* const kPlayingText = R"(<h3>Playing</h3>
<p><b>Drag</b> a piece with the left mouse button. Put it down close to its place beside a neighbour
and it snaps in; joined pieces move together from then on.</p>
<p><b>Right-click</b> a piece (or use the middle button) to turn it, with the pieces joined to it,
a quarter turn clockwise. Some games deal every piece upright and do not turn them.</p>
<p><b>Ctrl-click</b> pieces to mark several, or drag a <b>band</b> over the empty board to mark every
piece whose middle lies inside it. Marked pieces are carried together. A click on an unmarked piece
or on the empty board clears the marks.</p>
<p><b>Right-click the empty board</b> for the game's menu, when it has one.</p>
<p>In a <b>photo puzzle</b> the board can be larger than the window: the wheel zooms, and dragging the
empty board with the right or middle button moves the view.</p>)";

const char* const kAidsText = R"(<h3>Solving aids</h3>
<p>The <b>preview</b> shows the picture small in a window of its own; the <b>guide</b> shows it faintly
behind the pieces; <b>edge pieces only</b> hides the loose inner pieces so the border can be laid first.</p>
<p><b>Solve one piece</b> moves one loose piece to its neighbour; <b>auto-solve</b> assembles the whole
picture. A game finished with either of these two enters no high score.</p>)";

} // namespace

// The rows appear in the help in this order. Write them as plain text, not markup: HelpText
// escapes both columns.
const std::vector<THelpKey>& BoardKeys() {
    // what the board, the view and the window do with keys and the mouse
    // themselves, beside the commands' keys
    static const std::vector<THelpKey> keys = {
        {"A", "Mark all pieces"},
        {"D", "Unmark all pieces"},
        {"Esc", "End the game (you are asked first); leave full screen in a full-screen game"},
        {"F11", "Full screen on or off, in a full-screen game"},
        {"Ctrl+click", "Mark or unmark a piece"},
        {"Wheel", "Zoom in or out at the pointer (photo puzzles)"},
        {"Right or middle drag", "Move the view over the empty board (photo puzzles)"},
        {"Arrow keys",
         "Move the view; with the keyboard cursor shown, move it to the nearest piece that way, "
         "or move the carried piece (photo puzzles)"},
        {"Shift+arrow keys", "Move the carried piece farther (photo puzzles)"},
        {"Tab, Shift+Tab", "Show the keyboard cursor; jump to the next or previous group (photo puzzles)"},
        {"Space", "Pick up or put down the piece under the keyboard cursor; without the cursor, close-up "
                  "or overview at the pointer (photo puzzles)"},
        {"R, Shift+R", "Turn the piece under the keyboard cursor clockwise or back (photo puzzles)"},
        {"M", "Mark or unmark the piece under the keyboard cursor (photo puzzles)"},
        {"Esc (keyboard cursor shown)", "Put a carried piece back where it was picked up, or hide the "
                                        "cursor (photo puzzles)"},
        {"1 - 9", "Send the marked pieces to tray 1 - 9 (photo puzzles)"},
    };
    // The static list is built on the first call, so the returned reference stays valid for later
    // callers.
    return keys;
}

std::vector<THelpKey> CommandKeys() {
    // one row per key, naming every command it runs
    std::vector<THelpKey> rows;
    // A number without standard keys adds no row. Rows keep the order in which their key first
    // turns up, so the lowest command using a key decides its place.
    for (int32_t command = 1; command <= kLastCommandWithKeys; ++command)
        for (const QKeySequence& key : StandardShortcuts(command)) {
            // The native key text is both what the user reads and what identifies a row.
            const std::string text = key.toString(QKeySequence::NativeText).toStdString();
            const std::string caption = BuiltInCommandCaption(command);
            auto row =
                std::find_if(rows.begin(), rows.end(), [&](const THelpKey& r) { return r.Keys == text; });
            // A new key starts a row; a known one gets the further caption appended. Captions
            // "Open" and "Load" on one key give "Open; Load", and a caption the row already
            // contains is not added again.
            if (row == rows.end())
                rows.push_back({text, caption});
            else if (row->Action.find(caption) == std::string::npos)
                row->Action += "; " + caption;
        }
    return rows;
}

// Each call builds the text anew, with both key lists in one table under a single heading.
QString HelpText() {
    // one table, so that both parts line up
    auto rows = [](const std::vector<THelpKey>& keys) {
        // Both values go into one arg() call, so a "%2" inside a key's text would not be taken for
        // a placeholder.
        QString html;
        for (const THelpKey& k : keys)
            html += QStringLiteral("<tr><td><b>%1</b>&nbsp;&nbsp;</td><td>%2</td></tr>")
                        .arg(QString::fromStdString(k.Keys).toHtmlEscaped(),
                             QString::fromStdString(k.Action).toHtmlEscaped());
        return html;
    };
    return QString::fromUtf8(kPlayingText) + QStringLiteral("<h3>Keyboard shortcuts</h3>") +
           QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">") + rows(BoardKeys()) +
           QStringLiteral("<tr><td colspan=\"2\"><br>Where the game's menus offer them:</td></tr>") +
           rows(CommandKeys()) + QStringLiteral("</table>") + QString::fromUtf8(kAidsText);
}

TfrmHelp::TfrmHelp(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Velmora Jigsaw Help"));
    setFont(DefaultDialogFont());
    SetBackground(this, kDialogPanelColor);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAccessibleName(QStringLiteral("Help text"));
    // Created without a parent, because setWidget() below hands it to the scroll area.
    lblText = new QLabel(HelpText());
    lblText->setTextFormat(Qt::RichText);
    lblText->setWordWrap(true);
    // wide enough for short paragraphs, narrow enough to read
    const int width = QFontMetrics(font()).averageCharWidth() * 70;
    // The fixed width decides where the lines wrap, so it has to be known before heightForWidth()
    // can tell the text's height.
    lblText->setFixedWidth(width);
    SetBackground(lblText, kDialogPanelColor);
    scroll->setWidget(lblText); // owned by the scroll area
    // the whole text where the screen has room for it, else as much as fits
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Leaves 120 pixels of the screen's usable height for what surrounds the text, such as the
    // title bar and the button. Without a screen 600 is assumed.
    const int room = screen ? screen->availableGeometry().height() - 120 : 600;
    const int scrollBar = scroll->verticalScrollBar()->sizeHint().width();
    const int height = lblText->heightForWidth(width);
    // With room for 960, a text 900 high is shown whole at the plain width. One 1500 high gets 960
    // and is widened by the scroll bar, so the bar does not cover the text; sideways scrolling is
    // off.
    scroll->setFixedSize(width + (height > room ? scrollBar : 0), std::max(100, std::min(height, room)));
    // The position 0, 0 does not matter, since the layout below places the button.
    btnOk = AddResultButton(this, QStringLiteral("OK"), TModalResult::mrOk, 0, 0, 75, 25);
    btnOk->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(btnOk, 0, Qt::AlignHCenter);
    // the window takes the size its text needs with the fonts at hand
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Gives the window its final size now, which CenterOnScreen needs to find the middle.
    layout->activate();
    CenterOnScreen(this);
}
