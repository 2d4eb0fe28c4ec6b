// The main window's state, its creation (opening the package, the first
// game, the start-up actions) and its destruction.
#include "shell/uMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "framework/uQXFunc.h"
#include "gui/uQXGraphicEngine.h"
#include "gui/uQXSkinEngine.h"
#include "package/uExtImgs.h"
#include "package/uJigsawDataType.h"
#include "package/uPackageContainer.h"
#include "shell/QtTextRenderer.h"
#include "shell/uHtml.h"
#include "shell/uHtmlPages.h"

#include "shell/uMainLayout.h"

TfrmMain* TfrmMain::FInstance = nullptr;

// ---------------------------------------------------------------- ImageBack

TImageBack::TImageBack(QWidget* Parent) : QWidget(Parent) {
    // paintEvent fills the whole control itself. With mouse tracking off, moves arrive only while
    // a button is held, which is all that dragging needs.
    setAutoFillBackground(false);
    setMouseTracking(false);
}

void TImageBack::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colour goes first because the bitmap may be smaller than the control, or absent.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (!Bitmap.Empty()) {
        // The QImage borrows the bitmap's memory without copying it, so it must not outlive this
        // call. Rows are taken as packed, four bytes a pixel.
        const QImage image(reinterpret_cast<const uchar*>(Bitmap.Bits()), Bitmap.Width(), Bitmap.Height(),
                           Bitmap.Width() * 4, QImage::Format_ARGB32);
        painter.drawImage(0, 0, image);
    }
}

void TImageBack::mousePressEvent(QMouseEvent* event) {
    if (!OnMouseDown) return;
    // A button that is neither left nor right is reported as the middle one.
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

namespace {

// What no handler of the flow caught goes to the platform's error report,
// never through the event loop.
template <class F> void Reported(F&& Call) {
    try {
        Call();
    } catch (...) {
        ShowUnhandledException(std::current_exception());
    }
}

// A saved game is known by its first four bytes, whatever its name.
bool IsSavedGameFile(const std::string& FileName) {
    std::FILE* file = std::fopen(FileName.c_str(), "rb");
    if (!file) return false;
    unsigned char magic[4] = {};
    const size_t n = std::fread(magic, 1, 4, file);
    std::fclose(file);
    // A file shorter than four bytes cannot be a saved game.
    if (n != 4) return false;
    // Putting the value together byte by byte, lowest first, makes it independent of the machine's
    // byte order: 01 02 03 04 gives 0x04030201.
    const uint32_t value =
        uint32_t(magic[0]) | uint32_t(magic[1]) << 8 | uint32_t(magic[2]) << 16 | uint32_t(magic[3]) << 24;
    return value == uint32_t(kJigsawFileMagic);
}

// Returns the path unchanged if it cannot be made absolute. The clean-up works on the text alone:
// /games/a/../b becomes /games/b, and symbolic links are not resolved.
std::string AbsolutePath(const std::string& Path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(Path, error);
    return error ? Path : absolute.lexically_normal().string();
}

// The script module calls this for every executed script item.
void RunCommand(void* Sender, int32_t Command, const TScriptParameter& Parameter) {
    // A script command that arrives while no main window exists is dropped.
    if (TfrmMain* main = TfrmMain::Instance())
        Reported([&] { main->ExecuteCommand(Sender, Command, Parameter); });
}

} // namespace

// The dialogs are stored only after the other constructor has finished, so nothing that builds the
// widgets there may use FDialogs.
TfrmMain::TfrmMain(IDialogService& Dialogs, TStartOptions Options) : TfrmMain(std::move(Options)) {
    FDialogs = &Dialogs;
}

TfrmMain::TfrmMain(TStartOptions Options) : FOptions(std::move(Options)) {
    FInstance = this;
    SetScriptExecutor(RunCommand);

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
    // A TColor keeps red in its lowest byte: 0x00C08040 gives red 64, green 128 and blue 192.
    // ColorToRGB comes first because the system colour has to be turned into such a value before
    // its bytes can be taken.
    const TColor workSpace = ColorToRGB(clAppWorkSpace);
    strip.setColor(QPalette::Window,
                   QColor(workSpace & 0xFF, (workSpace >> 8) & 0xFF, (workSpace >> 16) & 0xFF));
    pnlBanner->setPalette(strip);
    pnlBanner->hide();
    column->addWidget(pnlBanner);
    ImageBack = new TImageBack(FClient);
    // The stretch factor gives ImageBack all the height the banner strip does not use, which is
    // the whole column while the strip is hidden.
    column->addWidget(ImageBack, 1);
    setCentralWidget(FClient);

    StatusBar1 = statusBar();
    const int widths[4] = {50, 50, 100, 50};
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setMinimumWidth(widths[i]);
        StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
        StatusPanels[i]->setFrameShadow(QFrame::Sunken);
        // Only the last panel stretches; the others stay near their minimum widths.
        StatusBar1->addWidget(StatusPanels[i], i == 3 ? 1 : 0);
    }

    PopupMenu = new QMenu(this);
    FPopupMenuHook = std::make_unique<QXPopupMenu>(PopupMenu);
    FPaintBoxParent = std::make_unique<QXPaintBoxParent>(ImageBack);
    FTextRenderer = std::make_unique<QtTextRenderer>();

    // Strict parsing turns a malformed address into an invalid URL instead of repairing it by
    // guesswork. The second argument is not used here.
    OpenDocument = [](const std::string& Target, bool) {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(Target), QUrl::StrictMode));
    };

    CanShowDocument = [](const std::string& Path) {
        // xdg-mime names the program the desktop opens this kind of file with
        const QString type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(Path)).name();
        QProcess query;
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
        // The window is blocked for at most about three seconds here. A query that could not be
        // started also takes this branch. The wait after kill() lets the process end before its
        // QProcess object is destroyed.
        if (!query.waitForFinished(3000)) {
            query.kill();
            query.waitForFinished();
            return false;
        }
        // Empty output means that no program is named for the type, even if the query itself
        // succeeded.
        return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
               !query.readAllStandardOutput().trimmed().isEmpty();
    };

    // The layout is made last because it receives this window and works on the widgets created
    // above. The two mouse handlers that follow depend on it.
    FLayout = std::make_unique<TMainLayout>(*this);
    ImageBack->OnMouseDown = [this](TMouseButton, TShiftState, int X, int Y) {
        FLayout->ImageBackMouseDown(X, Y);
    };
    ImageBack->OnMouseMove = [this](TShiftState Shift, int, int) { FLayout->ImageBackMouseMove(Shift); };
}

// FormDestroy does nothing if Release has already run it. The script executor is withdrawn only
// afterwards, so that the exit actions can still reach this window, and a window created later
// keeps its own registration.
TfrmMain::~TfrmMain() {
    FormDestroy();
    if (FInstance == this) {
        FInstance = nullptr;
        SetScriptExecutor(nullptr);
    }
}

// Runs the start-up steps in a fixed order: the game application, the run's state, the playing
// surface, the package, and then the first game and the start actions. An unreadable package,
// unreadable templates or a request to terminate ends it early, with StartingUp cleared and no
// game begun.
void TfrmMain::FormCreate() {
    // 1. the game application and its events
    GameApp = TQXCustomApplicationClient::Create<TQXJigsawApplication>();
    GameApp->SetMainWindow(this);
    GameApp->OnProgress = [this](TObject*, uint8_t Kind, const std::string& Message,
                                 const std::vector<TQXVariant>&,
                                 int32_t Position) { PieceProgress(Kind, Message, Position); };
    // The win and the time-out are reported from inside the board's and the
    // clock's own handlers; the flow that follows may free the board, so it
    // runs once those handlers have returned.
    GameApp->WinHandler = [this](TObject*) {
        QMetaObject::invokeMethod(
            this, [this] { Reported([this] { GameWon(); }); }, Qt::QueuedConnection);
    };
    GameApp->OnTimeOut = [this](TObject*) {
        QMetaObject::invokeMethod(
            this, [this] { Reported([this] { GameLost(); }); }, Qt::QueuedConnection);
    };
    // The close is queued because FormCloseQuery stops and resets the game, which should not
    // happen inside the game's own call.
    GameApp->OnCloseRequest = [this](TObject*) {
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
    };
    GameApp->OnTerminate = [this](TObject*) { Terminate(); };

    // 2.-7.
    AboutFromPopup = false;
    StartingUp = true;
    StandardFunc().Randomize();
    HighScores = std::make_unique<THighScore>();
    ClockMenuItem = nullptr;
    BannerSwitchers = std::make_unique<TBannerSwitcherManager>();
    BannerImages.clear();
    BannerContainer.reset();
    SkinIndex = 0;
    CheatCount = 0;
    CloseWithoutConfirm = false;
    ExitRequested = false;

    // 8. the playing surface
    GraphicEngine().SetTextRenderer(FTextRenderer.get());
    GraphicEngine().Attach(*FPaintBoxParent);

    // 9.
    SequenceIndex = 0;
    PlayableList.clear();
    Project.reset();

    // 10. A package that cannot be read leaves the window open and empty.
    try {
        OpenPackage();
    } catch (const std::exception& e) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", e.what(), TMsgDlgButtons::mbOK);
        StartingUp = false;
        return;
    }
    // Terminate only queues the quit, so start-up has to stop here by itself.
    if (FTerminateRequested) {
        StartingUp = false;
        return;
    }

    // 11.
    if (Project) {
        GameApp->SetClientArea(dynamic_cast<IPaintBox*>(GraphicEngine().Control()));
        // A new size of the surface (the window resized or maximised) is
        // fitted and drawn at once.
        if (IPaintBox* box = dynamic_cast<IPaintBox*>(GraphicEngine().Control()))
            box->Events().OnResize = [this] {
                if (GameApp) GameApp->ClientAreaResized();
            };
        // The board's menu opens at the pointer, wherever the window is.
        GameApp->ClientToScreenHook = [](TPoint Point) {
            auto* box = dynamic_cast<QXPaintBox*>(GraphicEngine().Control());
            QWidget* widget = box ? box->Widget() : nullptr;
            // Without a widget to map from, the point is returned as it came.
            if (!widget) return Point;
            const QPoint global = widget->mapToGlobal(QPoint(Point.X, Point.Y));
            return TPoint{global.x(), global.y()};
        };
        // Without a puzzle picture there are no templates to read either; the
        // first game then says what is missing.
        if (!PlayableList.empty()) {
            try {
                GameApp->SetProject(Project.get());
            } catch (const std::exception& e) {
                // templates that cannot be read: as a package the reader rejects
                FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", e.what(), TMsgDlgButtons::mbOK);
                StartingUp = false;
                return;
            }
        }
        const std::string path = HighScorePath();
        if (!path.empty()) RemoveStaleAtomicSaves(path); // a save killed in the middle
        // The scores can be read only now, since the project names their file. On a first run
        // there is no file, and the empty table made above is used.
        if (!path.empty() && std::filesystem::exists(path)) HighScores->LoadFromFile(path);
    }

    // 12.-15.
    if (Project && !FStartSavedGame.empty())
        StartSavedGame();
    else
        NewGame();
    StartingUp = false;
    // The window is hidden before the start scripts run; a project without any leaves it as the
    // first game left it.
    if (Project && Project->StartAction.ScriptCount() > 0) hide();
    InStartActions = true;
    if (Project) RunActionItem(&Project->StartAction);
    // An exit request is acted on only after the start actions have returned. Answering No in
    // FormCloseQuery clears it, and the program then goes on.
    if (ExitRequested) Terminate();
    InStartActions = false;
}

// Settles two things separately: whether argument 1 is a saved game, and where the package comes
// from. A package embedded in the player is used even when a saved game was given; the package
// named by the saved game is loaded only if the player has none. The saved position itself is
// restored later, by StartSavedGame.
void TfrmMain::OpenPackage() {
    FStartSavedGame.clear();
    FPackageFile.clear();
    if (!FOptions.Args.empty() && IsSavedGameFile(FOptions.Args[0])) FStartSavedGame = FOptions.Args[0];
    TPackageSource source = LocatePackage(FOptions.ExePath, FOptions.Args);
    switch (source.Kind) {
    case TPackageKind::Embedded:
        LoadProject(source.PackageBuffer.get(), "", true, source.ExtraBuffer.get());
        PackageEmbedded = true;
        // Saved games record this path, so the link to the running executable is replaced by the
        // real file, which still means the same thing in a later run.
        FPackageFile = FOptions.ExePath == RunningExecutableLink ? RunningExecutablePath()
                                                                 : AbsolutePath(FOptions.ExePath);
        break;
    case TPackageKind::None:
        Terminate();
        break;
    case TPackageKind::CommandLineFile: {
        // a saved game is never deleted, whatever the switch says
        if (!FStartSavedGame.empty()) {
            OpenPackageOfSavedGame(FStartSavedGame);
            break;
        }
        {
            // The inner block closes the file before it may be deleted below.
            TFileStream file(source.FileName, TFileMode::fmOpenRead);
            LoadProject(&file, source.FileName, true, nullptr);
        }
        PackageEmbedded = false;
        FPackageFile = AbsolutePath(source.FileName);
        // only a package that loaded may be deleted
        if (source.DeleteAfterLoad && std::remove(source.FileName.c_str()) != 0)
            std::perror(source.FileName.c_str());
        break;
    }
    }
}

// Loads only the project; the game itself is restored afterwards by StartSavedGame. Failures are
// rethrown with a prefix naming the saved game, so the single message box in FormCreate can tell
// the user which file is concerned.
void TfrmMain::OpenPackageOfSavedGame(const std::string& SavedGame) {
    const std::string prefix = "Unable to open saved game " + SavedGame + ": ";
    TJigsawFile saved;
    try {
        saved.LoadFromFile(SavedGame);
    } catch (const std::exception&) {
        throw std::runtime_error(prefix + "the file cannot be read.");
    }
    const std::string path = saved.ExePath;
    if (path.empty()) throw std::runtime_error(prefix + "it does not name the game it belongs to.");
    std::error_code error;
    // With an error code the test does not throw, so a missing file, a folder and a path that
    // cannot be examined all end in the same message.
    if (!std::filesystem::is_regular_file(path, error))
        throw std::runtime_error(prefix + "its game " + path + " was not found.");
    try {
        // a game executable carries its package; anything else is a package file
        TMemoryStream package, extra;
        if (FindEmbeddedPackage(path, package, extra)) {
            LoadProject(&package, "", true, &extra);
            PackageEmbedded = true;
            // its pages lie beside that executable
            FOptions.ExePath = path;
        } else {
            {
                TFileStream file(path, TFileMode::fmOpenRead);
                LoadProject(&file, path, true, nullptr);
            }
            PackageEmbedded = false;
            // its pages lie beside the package, as when started on it
            FOptions.Args[0] = path;
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(prefix + "its game " + path + " cannot be read. " + e.what());
    }
    FPackageFile = AbsolutePath(path);
}

void TfrmMain::StartSavedGame() {
    bool restored = false;
    try {
        OpenSavedGame(FStartSavedGame);
        // OpenSavedGame may return without an exception and still have restored nothing, so the
        // presence of FSavedGame decides.
        restored = FSavedGame != nullptr;
    } catch (const EJigsawFileError&) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error",
                                 "Unable to open saved game " + FStartSavedGame +
                                     ": the file cannot be read.",
                                 TMsgDlgButtons::mbOK);
    } catch (const std::exception& e) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", e.what(), TMsgDlgButtons::mbOK);
    }
    // without the saved game the player starts as on its package alone
    if (!restored && !FTerminateRequested) NewGame();
}

// With FromStream set, the project comes from Stream and FileName is not read. Otherwise FileName
// is read, and both Stream and Extra are ignored.
void TfrmMain::LoadProject(TStream* Stream, const std::string& FileName, bool FromStream,
                           TMemoryStream* Extra) {
    DropGame();
    // A project still present after DropGame is kept and nothing is read. FormCreate therefore
    // resets Project before it opens the package.
    if (Project) return;
    Project = std::make_unique<TJigsawProject2>();
    if (FromStream) {
        if (Stream) {
            // The stream may stand anywhere after the package was located, so reading starts from
            // the beginning.
            Stream->SetPosition(0);
            Project->LoadFromStream(*Stream);
        }
        if (Extra && Extra->Size() > 0) {
            TExtJigsawImages images;
            Extra->SetPosition(0);
            images.LoadFromStream(*Extra);
            // The extra pictures are merged before BuildPlayableList runs below, so that the list
            // takes them into account.
            Project->Assign(images);
        }
    } else {
        Project->LoadFromFile(FileName);
    }
    if (Project->LegacySkinData.Size() > 0) {
        Project->LegacySkinData.SetPosition(0);
        GamesSkin().Themes.LoadFromStream(Project->LegacySkinData);
    }
    BuildPlayableList();
}

void TfrmMain::BuildPlayableList() {
    PlayableList.clear();
    if (!Project) return;
    // Only IDs that fit in the low 16 bits are playable: 0x00000005 is kept, while 0x00010005
    // masks to 5 and is left out. The list holds plain pointers to records the project owns, so it
    // must be rebuilt or cleared whenever those records change or go away.
    for (const auto& picture : Project->Pictures)
        if (picture && picture->ID == (picture->ID & 0xFFFF)) PlayableList.push_back(picture.get());
}

std::string TfrmMain::HighScorePath() const {
    if (!Project || Project->HighScoreFileName.empty()) return "";
    return HighScoreFilePath(Project->HighScoreFileName);
}

// A panel number outside 0 to 3 is ignored. The text is taken as UTF-8.
void TfrmMain::SetStatusText(int Panel, const std::string& Text) {
    if (Panel >= 0 && Panel < 4 && StatusPanels[Panel])
        StatusPanels[Panel]->setText(QString::fromStdString(Text));
}

// The quit is queued because a direct one has no effect before the event loop runs, and this is
// also called during start-up. The flag lets start-up code notice the request at once.
void TfrmMain::Terminate() {
    FTerminateRequested = true;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, "quit", Qt::QueuedConnection);
}

// ---------------------------------------------------------------- closing

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // The program ends with the main window: pages still open go first, so
    // that none keeps it running (the exit actions and the saves follow).
    ClosePageWindows();
    Terminate();
}

void TfrmMain::ClosePageWindows() {
    // If no page module is loaded, there are no page windows to close.
    IHtmlPages* pages = LoadedHtmlPages();
    if (!pages) return;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (pages->IsPageWindow(window) && window->isVisible()) window->close();
}

// The game is paused before the question appears, so it does not run on behind the message box.
// Yes stops and resets it, and No resumes it. The result tells closeEvent whether to accept.
bool TfrmMain::FormCloseQuery() {
    if (GameApp) GameApp->PauseGame();
    CloseHtmlAfterCommand = true;
    bool close = CloseWithoutConfirm;
    if (!close)
        close =
            FDialogs->ShowMessageBox(TMsgDlgType::mtConfirmation, "Confirmation", "Quit " + AppTitle + "?",
                                     TMsgDlgButtons::mbYesNo) == TModalResult::mrYes;
    // "No" also answers an exit command: the program goes on.
    if (!close) ExitRequested = false;
    if (!GameApp) return close;
    if (close) {
        GameApp->StopGame();
        GameApp->ResetGame();
    } else {
        GameApp->ResumeGame();
    }
    return close;
}

void TfrmMain::CloseMainWindow() {
    if (FDestroyed) return;
    close();
}

// Takes the window's run apart in order: the exit actions, the score file, and then the objects.
// FDestroyed is set before the exit actions run, so a second call, even one made from within them,
// returns at once.
void TfrmMain::FormDestroy() {
    if (FDestroyed) return;
    FDestroyed = true;
    if (Project) RunActionItem(&Project->ExitAction);
    // The list's pointers lead into the project, so it is emptied while the project still exists.
    PlayableList.clear();
    SkinButtons.clear();
    TextAreas.clear();
    // The file is written only when the project keeps scores and the table has changed since it
    // was read.
    if (Project && HighScores && (Project->Flags & pfHighScoresOff) == 0 && HighScores->Modified()) {
        const std::string path = HighScorePath();
        if (!path.empty()) {
            try {
                // The error is shown and not passed on, because this also runs from the
                // destructor, where an escaping exception would end the program.
                HighScores->SaveToFile(path);
            } catch (const std::exception& e) {
                FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", e.what(), TMsgDlgButtons::mbOK);
            }
        }
    }
    BannerSwitchers.reset();
    BannerImages.clear();
    BannerContainer.reset();
    HighScores.reset();
    // The game lets go of the playing surface before the engine detaches from it below.
    if (GameApp) {
        GameApp->ResetGame();
        GameApp->SetClientArea(nullptr);
    }
    // The engine is reached through a global function and does not belong to this window, so it
    // must drop the window's menu, paint box parent and text renderer before they are destroyed.
    GraphicEngine().SetPopupMenu(nullptr);
    GraphicEngine().Detach();
    // A renderer that someone else has installed in the meantime is left in place.
    if (GraphicEngine().TextRenderer() == FTextRenderer.get()) GraphicEngine().SetTextRenderer(nullptr);
    GameApp.reset();
    FSavedGame.reset();
}
