#include "shell/frmHelp.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/GameDialog.h"

namespace {

const char* const kHelpText = R"(<h3>Playing</h3>
<p><b>Drag</b> a piece with the left mouse button. Put it down close to its place beside a neighbour
and it snaps in; joined pieces move together from then on.</p>
<p><b>Right-click</b> a piece (or use the middle button) to turn it, with the pieces joined to it,
a quarter turn clockwise. Some games deal every piece upright and do not turn them.</p>
<p><b>Ctrl-click</b> pieces to mark several, or drag a <b>band</b> over the empty board to mark every
piece whose middle lies inside it. Marked pieces are carried together. A click on an unmarked piece
or on the empty board clears the marks.</p>
<p><b>Right-click the empty board</b> for the game's menu, when it has one.</p>
<h3>Keys</h3>
<p><b>A</b> marks all pieces, <b>D</b> unmarks them. <b>Esc</b> ends the game (you are asked first);
in a full-screen game <b>Esc</b> and <b>F11</b> leave full screen instead.</p>
<p>Where the game's menus offer them: <b>Ctrl+N</b> new game, <b>Ctrl+O</b> open a saved game,
<b>Ctrl+S</b> save the game, <b>Ctrl+Q</b> exit, <b>F1</b> this help.</p>
<h3>Solving aids</h3>
<p>The <b>preview</b> shows the picture small in a window of its own; the <b>guide</b> shows it faintly
behind the pieces; <b>edge pieces only</b> hides the loose inner pieces so the border can be laid first.</p>
<p><b>Solve one piece</b> moves one loose piece to its neighbour; <b>auto-solve</b> assembles the whole
picture. A game finished with either of these two enters no high score.</p>)";

} // namespace

TfrmHelp::TfrmHelp(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Velmora Jigsaw Help"));
    setFont(DefaultDialogFont());
    SetBackground(this, kDialogPanelColor);
    lblText = new QLabel(QString::fromUtf8(kHelpText), this);
    lblText->setTextFormat(Qt::RichText);
    lblText->setWordWrap(true);
    // wide enough for short paragraphs, narrow enough to read
    lblText->setFixedWidth(QFontMetrics(font()).averageCharWidth() * 70);
    btnOk = AddResultButton(this, QStringLiteral("OK"), TModalResult::mrOk, 0, 0, 75, 25);
    btnOk->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblText);
    layout->addWidget(btnOk, 0, Qt::AlignHCenter);
    // the window takes the size its text needs with the fonts at hand
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->activate();
    CenterOnScreen(this);
}
