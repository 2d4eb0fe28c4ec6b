// The main window's widgets, its creation and destruction, and the game
// window's calls in Qt.
#include "shell/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QProcess>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>
#include <string>

#include "gui/uQXGraphicEngine.h"
#include "package/PackageSource.h"
#include "shell/ExeWriter.h"
#include "shell/HtmlPages.h"
#include "shell/PageFolder.h"
#include "shell/QtTextRenderer.h"
#include "shell/TrayDock.h"
#include "shell/frmHTML.h"

#include "shell/MainLayout.h"

// ---------------------------------------------------------------- ImageBack

TImageBack::TImageBack(QWidget* Parent) : QWidget(Parent) {
    // paintEvent fills the whole widget itself, so Qt need not paint a background first.
    setAutoFillBackground(false);
    // Without tracking, move events arrive only while a mouse button is held down.
    setMouseTracking(false);
}

void TImageBack::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The fill covers what the bitmap does not: the part beyond its edges, or the whole widget
    // while there is no bitmap.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (!Bitmap.Empty()) {
        // The image only wraps the bitmap's pixels, four bytes each with no gap between rows.
        // Nothing is copied, so the bitmap must not be resized or freed while it is drawn.
        const QImage image(reinterpret_cast<const uchar*>(Bitmap.Bits()), Bitmap.Width(), Bitmap.Height(),
                           Bitmap.Width() * 4, QImage::Format_ARGB32);
        painter.drawImage(0, 0, image);
    }
}

void TImageBack::mousePressEvent(QMouseEvent* event) {
    if (!OnMouseDown) return;
    // A button other than left or right is reported as the middle one, extra side buttons
    // included.
    const TMouseButton button = event->button() == Qt::LeftButton    ? TMouseButton::mbLeft
                                : event->button() == Qt::RightButton ? TMouseButton::mbRight
                                                                     : TMouseButton::mbMiddle;
    const QPoint p = event->position().toPoint();
    OnMouseDown(button, ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TImageBack::mouseMoveEvent(QMouseEvent* event) {
    if (!OnMouseMove) return;
    const QPoint p = event->position().toPoint();
    OnMouseMove(ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

// ---------------------------------------------------------------- creation

TfrmMain::TfrmMain(IDialogService& Dialogs, TStartOptions Options) : TfrmMain(std::move(Options)) {
    SetDialogs(Dialogs);
}

// The flow gets a reference to this window before the widgets below are made, and no dialog
// service yet. The other constructor sets the service once this one has finished.
TfrmMain::TfrmMain(TStartOptions Options)
    : FGame(std::make_unique<TGameFlow>(*this, nullptr, std::move(Options))) {

    setWindowTitle("Velmora Jigsaw");
    resize(608, 430);

    FClient = new QWidget(this);
    auto* column = new QVBoxLayout(FClient);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pnlBanner = new QWidget(FClient);
    pnlBanner->setFixedHeight(74);
    pnlBanner->setAutoFillBackground(true);
    QPalette strip = pnlBanner->palette();
    const TColor workSpace = ColorToRGB(clAppWorkSpace);
    // The colour holds red in its lowest byte, then green, then blue: 0x112233 gives red 0x33,
    // green 0x22 and blue 0x11.
    strip.setColor(QPalette::Window,
                   QColor(workSpace & 0xFF, (workSpace >> 8) & 0xFF, (workSpace >> 16) & 0xFF));
    pnlBanner->setPalette(strip);
    // While hidden, the banner takes no room in the column and ImageBack gets the full height.
    pnlBanner->hide();
    column->addWidget(pnlBanner);
    ImageBack = new TImageBack(FClient);
    column->addWidget(ImageBack, 1);
    setCentralWidget(FClient);

    StatusBar1 = statusBar();
    const int widths[4] = {50, 50, 100, 50};
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setMinimumWidth(widths[i]);
        StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
        StatusPanels[i]->setFrameShadow(QFrame::Sunken);
        // Only the last panel stretches; it takes the width the others leave.
        StatusBar1->addWidget(StatusPanels[i], i == 3 ? 1 : 0);
    }
    // the panels are named by their texts
    StatusBar1->setAccessibleName(QStringLiteral("Status"));
    menuBar()->setAccessibleName(QStringLiteral("Menu"));

    PopupMenu = new QMenu(this);
    PopupMenu->setAccessibleName(QStringLiteral("Board menu"));
    FPopupMenuHook = std::make_unique<QXPopupMenu>(PopupMenu);
    FPaintBoxParent = std::make_unique<QXPaintBoxParent>(ImageBack);
    FTextRenderer = std::make_unique<QtTextRenderer>();

    // This default ignores the second argument. Strict parsing expects an encoded address, which
    // is why the callers below pass fully encoded text.
    OpenDocument = [](const std::string& Target, bool) {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(Target), QUrl::StrictMode));
    };

    // True only when the query ended normally with code 0 and printed a program name. The window
    // waits for the answer, for up to three seconds.
    CanShowDocument = [](const std::string& Path) {
        // xdg-mime names the program the desktop opens this kind of file with
        const QString type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(Path)).name();
        QProcess query;
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
        // Also false when xdg-mime could not be started. A query still running is killed and
        // waited for, so that no running process is left when the QProcess object goes.
        if (!query.waitForFinished(3000)) {
            query.kill();
            query.waitForFinished();
            return false;
        }
        return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
               !query.readAllStandardOutput().trimmed().isEmpty();
    };

    FLayout = std::make_unique<TMainLayout>(*this);
    // The mouse handlers look up FLayout when they are called, and pass on just what the layout
    // uses: the place of a press and the shift state of a move.
    ImageBack->OnMouseDown = [this](TMouseButton, TShiftState, int X, int Y) {
        FLayout->ImageBackMouseDown(X, Y);
    };
    ImageBack->OnMouseMove = [this](TShiftState Shift, int, int) { FLayout->ImageBackMouseMove(Shift); };
    setAcceptDrops(true);
}

// FormDestroy runs while the widgets and helpers still exist, and the flow is deleted here rather
// than with the other members, so its last calls find a complete window.
TfrmMain::~TfrmMain() {
    // the flow's exit steps still reach the window
    FGame->FormDestroy();
    FGame.reset();
}

void TfrmMain::SetStatusText(int Panel, const std::string& Text) {
    // A panel number outside 0 to 3 is ignored.
    if (Panel >= 0 && Panel < 4 && StatusPanels[Panel])
        StatusPanels[Panel]->setText(QString::fromStdString(Text));
    // the clock's panel: every second of play, cleared when the game ends
    if (Panel == 2) {
        FClockText = Text;
        ShowBoardState();
    }
}

void TfrmMain::SetTitle(const std::string& Title) {
    setWindowTitle(QString::fromStdString(Title));
    // a photo puzzle's title tells its progress after every join
    ShowBoardState();
}

// 12, 48 and "0:01:05" give "12 of 48 joined, 0:01:05"; an empty clock leaves out the comma too.
std::string BoardStateText(int32_t Joined, int32_t Pieces, const std::string& Clock) {
    std::string text = std::to_string(Joined) + " of " + std::to_string(Pieces) + " joined";
    if (!Clock.empty()) text += ", " + Clock;
    return text;
}

// Puts the state of play into the board widget's accessible description, for screen readers. It
// does nothing while the engine has no Qt paint box.
void TfrmMain::ShowBoardState() {
    auto* box = dynamic_cast<QXPaintBox*>(GraphicEngine().Control());
    QWidget* widget = box ? box->Widget() : nullptr;
    if (!widget) return;
    const TQXJigsawBoard* board = FGame->GameApp ? FGame->GameApp->Board() : nullptr;
    int32_t joined = 0;
    if (board)
        for (const auto& row : board->Pieces())
            for (const TPiece& piece : row)
                joined += piece.Joined ? 1 : 0;
    // Without a board the text is empty, which clears the description of the last game.
    std::string text = board ? BoardStateText(joined, board->PieceCount(), FClockText) : std::string();
    if (board && !board->KeyCursorText().empty()) text += ", " + board->KeyCursorText();
    const QString state = QString::fromStdString(text);
    // Qt tells assistive technology of the change itself
    if (widget->accessibleDescription() != state) widget->setAccessibleDescription(state);
}

void TfrmMain::SetIcon(const std::vector<uint8_t>& Bytes) {
    QPixmap icon;
    // Bytes that do not decode as an image leave the present icon as it is. The icon is set for
    // the whole application, not just this window.
    if (icon.loadFromData(Bytes.data(), uint(Bytes.size()))) QApplication::setWindowIcon(QIcon(icon));
}

// Draws the time into each text area on ImageBack's bitmap, then passes it to the status panel
// and, where there is one, the menu item.
void TfrmMain::ShowClock(const std::string& Text) {
    ITextRenderer* renderer = GraphicEngine().TextRenderer();
    for (const auto& area : TextAreas) {
        if (!area) continue;
        TBitmap32& back = ImageBack->Bitmap;
        // Drawn opaque, the saved background wipes out the previous time before the new one goes
        // on top.
        area->Background.DrawMode = TDrawMode::dmOpaque;
        area->Background.DrawTo(back, area->Left, area->Top);
        if (renderer) {
            // Measures a fixed sample instead of the text, so the time keeps its left edge as the
            // digits change. In an area 100 wide, a sample 60 wide starts the text 20 from the
            // left.
            const TTextExtent size = renderer->TextExtent("88:88:88", area->Font);
            renderer->TextOut(back, area->Left + (area->Background.Width() - size.Width) / 2,
                              area->Top + (area->Background.Height() - size.Height) / 2, Text, area->Font);
        }
        // Only the bitmap has changed so far; this asks for a repaint of just that area.
        ImageBack->update(area->Left, area->Top, area->Background.Width(), area->Background.Height());
    }
    SetStatusText(2, Text);
    const TJigsawProject2* project = FGame->Project.get();
    if (project && project->WindowMode == 49 && ClockMenuItem)
        ClockMenuItem->setText(QString::fromStdString(Text));
}

// The sizes are settled at once, since callers deal pieces over the surface right afterwards.
void TfrmMain::ApplyLayout(TJigsawProject2& Project, int32_t SkinIndex) {
    FLayout->ApplyLayout(Project, SkinIndex);
    SettleLayout();
}

void TfrmMain::SelectSkin() {
    FLayout->SelectSkin();
}

TPoint TfrmMain::Position() const {
    return TPoint{x(), y()};
}

// Starts a new surface with an empty banner set and no clock item. The text renderer is set before
// the engine attaches to ImageBack.
void TfrmMain::AttachSurface() {
    ClockMenuItem = nullptr;
    BannerSwitchers = std::make_unique<TBannerSwitcherManager>();
    BannerImages.clear();
    BannerContainer.reset();
    GraphicEngine().SetTextRenderer(FTextRenderer.get());
    GraphicEngine().Attach(*FPaintBoxParent);
}

// Goes further than AttachSurface: the skin buttons and text areas go as well, and no switcher
// manager is left behind.
void TfrmMain::ReleaseLayout() {
    SkinButtons.clear();
    TextAreas.clear();
    BannerSwitchers.reset();
    BannerImages.clear();
    BannerContainer.reset();
}

void TfrmMain::DetachSurface() {
    GraphicEngine().SetPopupMenu(nullptr);
    GraphicEngine().Detach();
    // The engine holds a plain pointer to a renderer this window owns, so it is taken back here. A
    // renderer set by someone else stays.
    if (GraphicEngine().TextRenderer() == FTextRenderer.get()) GraphicEngine().SetTextRenderer(nullptr);
}

// Without a Qt paint box the point comes back unchanged.
TPoint TfrmMain::ClientToScreen(TPoint Point) const {
    auto* box = dynamic_cast<QXPaintBox*>(GraphicEngine().Control());
    QWidget* widget = box ? box->Widget() : nullptr;
    if (!widget) return Point;
    const QPoint global = widget->mapToGlobal(QPoint(Point.X, Point.Y));
    return TPoint{global.x(), global.y()};
}

// The quit is queued, so the code that called this finishes first and the event loop then ends.
void TfrmMain::Quit() {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, "quit", Qt::QueuedConnection);
}

// Runs the call from the event loop after the current event. The window is the call's context, so
// a call still waiting when the window is destroyed is dropped.
void TfrmMain::Post(std::function<void()> Call) {
    QMetaObject::invokeMethod(this, std::move(Call), Qt::QueuedConnection);
}

void TfrmMain::SettleLayout() {
    // A hidden window lays its children out only when shown; the pieces are
    // dealt over the surface's size before that.
    UpdateMenuBar();
    // activate() alone does nothing to a layout that was laid out before
    for (QLayout* l : {layout(), FClient ? FClient->layout() : nullptr}) {
        if (!l) continue;
        // Goes from the outer layout to the inner one: the window's layout first gives FClient its
        // size, which FClient's own layout then shares out to the banner and ImageBack.
        l->invalidate();
        l->activate();
    }
    // A surface that fills the client area takes ImageBack's new size directly; with another
    // alignment its size is left alone.
    if (GraphicEngine().Align() == TAlign::alClient && ImageBack)
        GraphicEngine().SetSize(ImageBack->width(), ImageBack->height());
}

// ---------------------------------------------------------------- documents and pages

void TfrmMain::OpenAddress(const std::string& Target, const std::string& PageFolder, bool Shown) {
    if (!OpenDocument) return;
    const QUrl target = DesktopTarget(Target, PageFolder);
    // An empty result from DesktopTarget means there is nothing to open, and the request is
    // dropped silently.
    if (!target.isEmpty()) OpenDocument(target.toString(QUrl::FullyEncoded).toStdString(), Shown);
}

// False when no program is known for the file or opening it failed, so the caller can show other
// help instead.
bool TfrmMain::OpenHelpFile(const std::string& Path) {
    if (!OpenDocument || !CanShowDocument || !CanShowDocument(Path)) return false;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(Path));
    return OpenDocument(url.toString(QUrl::FullyEncoded).toStdString(), true);
}

void TfrmMain::ShowPage(const TScriptParameter& Parameter, const THtmlPageContext& Context,
                        bool& CloseHtmlAfterCommand) {
    // A width or height that is not a number becomes an error message here; other exceptions pass
    // on to the caller.
    try {
        HtmlPages().ShowPage(PageWindow, Parameter, Context, CloseHtmlAfterCommand);
    } catch (const EConvertError& e) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", e.what(), TMsgDlgButtons::mbOK);
    }
}

void TfrmMain::AfterCommand(bool CloseHtmlAfterCommand) {
    // HtmlPages() is asked for only when a page window exists, so commands of a game without pages
    // do not touch it.
    if (PageWindow) HtmlPages().CloseHtmlPageAfterCommand(PageWindow.get(), CloseHtmlAfterCommand);
}

void TfrmMain::HidePage() {
    // The window is hidden but kept, ready for the next page command.
    if (PageWindow && PageWindow->isVisible()) PageWindow->hide();
}

// The result tells whether a visible page was brought to the front.
bool TfrmMain::RefocusPage() {
    if (!PageWindow || !PageWindow->isVisible()) return false;
    PageWindow->activateWindow();
    return true;
}

bool TfrmMain::EnterNameOnPage(const THighScorePage& Page, std::string& Name) {
    THtmlEntryRequest request;
    // Copies the whole base part at once, so a field added to THighScorePage is carried along
    // without a change here.
    static_cast<THighScorePage&>(request) = Page;
    request.Prepare = HtmlEntryPrepare;
    return HtmlPages().HtmlEntryName(request, Name);
}

// The leading "::" selects the free function; without it the name would mean this method.
void TfrmMain::WriteGameExecutable(TJigsawProject2& Project) {
    ::WriteGameExecutable(*FDialogs, Project, RunningExecutablePath());
}

// ---------------------------------------------------------------- printing

TRect FitRect(const TRect& Source, const TRect& Target, const TRect& Unchanged) {
    const int sw = Source.Width(), sh = Source.Height();
    // A source without width or height has no proportions to keep, so the caller's fallback is
    // returned.
    if (sw == 0 || sh == 0) return Unchanged;
    const int tw = Target.Width(), th = Target.Height();
    TRect r;
    // A target wider in proportion than the source is filled in height and centred sideways. A 400
    // x 300 source in 1000 x 600 becomes 800 wide, from 100 to 900.
    if (double(tw) / th >= double(sw) / sh) {
        const int w = int(std::nearbyint(double(sw) * th / sh));
        r.Left = Target.Left + (tw - w) / 2;
        r.Top = Target.Top;
        r.Right = r.Left + w;
        r.Bottom = Target.Top + th;
    } else {
        // Otherwise the width is filled: the same source in 600 x 1000 becomes 450 high, from 275
        // to 725.
        const int h = int(std::nearbyint(double(sh) * tw / sw));
        r.Left = Target.Left;
        r.Top = Target.Top + (th - h) / 2;
        r.Right = Target.Left + tw;
        r.Bottom = r.Top + h;
    }
    return r;
}

void TfrmMain::PrintPicture(const TBitmap32& picture) {
    QPrinter printer(QPrinter::HighResolution);
    // With an output file set, the page is written there as a PDF instead of going to a printer.
    if (!PrintOutputFile.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(PrintOutputFile));
    }
    printer.setDocName("Velmora Jigsaw");
    QPainter painter;
    if (!painter.begin(&printer)) throw std::runtime_error("The printer could not be started.");
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Only the size of the printable area is used, since the painter's origin already lies at its
    // corner.
    const TRect pageRect{0, 0, page.width(), page.height()};
    const TRect fitted = FitRect(TRect{0, 0, picture.Width(), picture.Height()}, pageRect, TRect{});
    // An empty picture skips the drawing, but the page has been started and comes out blank.
    if (!picture.Empty()) {
        const QImage image(reinterpret_cast<const uchar*>(picture.Bits()), picture.Width(), picture.Height(),
                           picture.Width() * 4, QImage::Format_ARGB32);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRect(fitted.Left, fitted.Top, fitted.Width(), fitted.Height()), image);
    }
    painter.end();
}

// ---------------------------------------------------------------- closing

void TfrmMain::closeEvent(QCloseEvent* event) {
    // The flow may refuse to close; ignoring the event then keeps the window open and the game as
    // it is.
    if (!FGame->CloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // The program ends with the main window: pages still open go first, so
    // that none keeps it running (the exit actions and the saves follow).
    ClosePageWindows();
    FGame->Terminate();
}

namespace {

// The one local file a drag carries, or "".
std::string DroppedFile(const QMimeData* Data) {
    // Several files, or an address that is not local, count as no file at all.
    if (!Data || !Data->hasUrls() || Data->urls().size() != 1 || !Data->urls().front().isLocalFile())
        return {};
    return Data->urls().front().toLocalFile().toStdString();
}

} // namespace

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    // package games take no drops
    if (FGame->Photo() && !DroppedFile(event->mimeData()).empty()) event->acceptProposedAction();
}

// Checks the same conditions as dragEnterEvent again. The path is copied into the posted call,
// because the event and its data are gone by the time it runs.
void TfrmMain::dropEvent(QDropEvent* event) {
    const std::string file = DroppedFile(event->mimeData());
    if (!FGame->Photo() || file.empty()) return;
    event->acceptProposedAction();
    // after the drop has ended: the puzzle is made behind a modal progress window
    Post([this, file] { FGame->PictureDropped(file); });
}

void TfrmMain::ClosePageWindows() {
    // Asks for the page module only if it is already loaded; without it no page window can be
    // open.
    IHtmlPages* pages = LoadedHtmlPages();
    if (!pages) return;
    // Searches the top-level windows, not just PageWindow, so a page window held elsewhere is
    // closed too.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (pages->IsPageWindow(window) && window->isVisible()) window->close();
}
