// velmora-view: plays a game package in a plain Qt window, before the main
// window of the player exists - the package's sounds on the real device,
// progress while the pieces are made, the clock in the title, the preview
// window and the guide, edges only on a key, the win and the time-out.
//
//   velmora-view PACKAGE [--picture N] [--level L] [--size WxH]
//
// Keys: E edges only, G guide, V preview, P pause/resume, S sound on/off,
// A solve all (to see the win), N next picture, Esc quit.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "QtServices.h"
#include "framework/uQXFunc.h"
#include "gui/uQXGR32GraphicEngine.h"
#include "gui/uQXSkinEngine.h"
#include "jigsaw/uQXJigsawApplication.h"
#include "package/uExecData.h"
#include "platform/ImageCodec.h"
#include "shell/QXPaintBox.h"
#include "shell/QtTextRenderer.h"
#include "sound/SdlMediaDevice.h"

namespace {

const char* const kKeysHelp =
    "E edges only   G guide   V preview   P pause   S sound   A solve   N next picture   Esc quit";

struct TOptions {
    std::string Package;
    int Picture = 0;
    int Level = -1; // the package's level for the picture
    int Width = 800, Height = 600;
};

// Returns false for anything it does not understand, which makes main print the usage. An option
// that lacks its value also ends there, since it matches no branch and starts with a dash; so does
// a second package name.
bool ParseOptions(int argc, char** argv, TOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--picture" && more)
            o.Picture = std::atoi(argv[++i]);
        else if (a == "--level" && more)
            o.Level = std::atoi(argv[++i]);
        else if (a == "--size" && more) {
            if (std::sscanf(argv[++i], "%dx%d", &o.Width, &o.Height) != 2) return false;
        } else if (!a.empty() && a[0] != '-' && o.Package.empty())
            o.Package = a;
        else
            return false;
    }
    // The window must be at least 200 by 150. A negative level passes and means the package's own
    // level, as Play tests for Level >= 0.
    return !o.Package.empty() && o.Width >= 200 && o.Height >= 150 && o.Level <= 5;
}

// Joins one window, the global graphic engine and one game application for as long as it lives.
// The constructor attaches and hooks everything, Play starts a picture, and the callbacks keep
// title and status bar current. The project is only borrowed: it must outlive the viewer, and its
// picture list must not change, because FPuzzles points into it.
class TViewer {
public:
    TViewer(const TOptions& Options, TJigsawProject2& Project) : FOptions(Options), FProject(Project) {
        // Only puzzle pictures are collected, so --picture counts puzzles from 0, not positions in
        // the package.
        for (const auto& p : Project.Pictures)
            if (p && p->ID != 0 && IsPuzzlePictureID(p->ID)) FPuzzles.push_back(p.get());

        auto* host = new QWidget;
        host->setFixedSize(Options.Width, Options.Height);
        // The main window takes ownership of the host here and of the status bar widgets below,
        // which is why they are plain pointers.
        FWindow.setCentralWidget(host);
        FStatus = new QLabel(kKeysHelp);
        FProgress = new QProgressBar;
        FProgress->setRange(0, 100);
        FProgress->setMaximumWidth(220);
        FProgress->hide();
        FClock = new QLabel;
        FWindow.statusBar()->addWidget(FStatus, 1);
        FWindow.statusBar()->addPermanentWidget(FProgress);
        FWindow.statusBar()->addPermanentWidget(FClock);

        FParent = std::make_unique<QXPaintBoxParent>(host);
        GraphicEngine().Attach(*FParent);
        GraphicEngine().SetSize(Options.Width, Options.Height);
        GraphicEngine().SetTextRenderer(&FText);
        // The cast relies on the engine in use being the GR32 one.
        FBox = static_cast<TQXGR32GraphicEngine&>(GraphicEngine()).PaintBox();

        // Ours runs after the game has seen the key.
        FBox->Events().OnKeyPress = [this](char& Key) { KeyPress(Key); };
        // Closing the only window makes Qt leave the event loop, which ends the program in the
        // normal way.
        FBox->Events().OnKeyDown = [this](uint16_t& Key, TShiftState) {
            if (Key == VK_ESCAPE) FWindow.close();
        };

        FApp = TQXCustomApplicationClient::Create<TQXJigsawApplication>();
        FApp->SetMainWindow(&FMainWindowObject);
        FApp->SetClientArea(FBox);
        // Leaves the event loop with 1, which main returns as the exit status.
        FApp->OnTerminate = [](TObject*) { QApplication::exit(1); };
        // Without a widget there is nothing to map through, so the point is returned unchanged.
        FApp->ClientToScreenHook = [this](TPoint P) {
            QWidget* widget = static_cast<QXPaintBox*>(FBox)->Widget();
            const QPoint g = widget ? widget->mapToGlobal(QPoint(P.X, P.Y)) : QPoint(P.X, P.Y);
            return TPoint{g.x(), g.y()};
        };
        FApp->WinHandler = [this](TObject*) {
            // Stopped first, so that the outcome, the title and the status bar all show the same
            // final time.
            FApp->SetClockStopped(true);
            FOutcome = "solved in " + ClockText(FApp->Time);
            UpdateTitle();
            FStatus->setText(
                QString::fromStdString("Solved in " + ClockText(FApp->Time) + "!   N next picture"));
        };
        // FOutcome stays in the title until Play clears it for the next game.
        FApp->OnTimeOut = [this](TObject*) {
            FOutcome = "time is up";
            UpdateTitle();
            FStatus->setText("Time is up.   N next picture");
        };
        FApp->OnClockTick = [this](TObject*) { UpdateTitle(); };
        FApp->OnProgress = [this](TObject*, uint8_t Kind, const std::string& Message,
                                  const std::vector<TQXVariant>&, int32_t Position) {
            // The end message restores the key help; any other kind shows the bar with its
            // position and text.
            if (Kind == pkEnd) {
                FProgress->hide();
                FStatus->setText(kKeysHelp);
                return;
            }
            FProgress->show();
            FProgress->setValue(Position);
            FStatus->setText(QString::fromStdString(Message));
            // Shown while the pieces are still being made.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        // Comes last, when the callbacks above are all in place.
        FApp->SetProject(&FProject);
    }

    // The graphic engine is global and outlives the viewer, so it has to let go of FText and
    // FParent before these members are destroyed. The game is stopped and released before that,
    // while the engine is still attached.
    ~TViewer() {
        FApp->StopGame();
        FApp.reset(); // before the paint box it hooks
        GraphicEngine().SetTextRenderer(nullptr);
        GraphicEngine().Detach();
    }

    // Processing events once puts the window on screen before Play begins the long work of making
    // pieces.
    void Show() {
        FWindow.show();
        QApplication::processEvents();
    }

    // False when the picture cannot be played.
    bool Play(int Index) {
        if (FPuzzles.empty()) {
            std::fprintf(stderr, "velmora-view: the package holds no puzzle picture\n");
            return false;
        }
        // Wraps in both directions. With three puzzles, 3 becomes 0, so N on the last picture
        // returns to the first; -1 gives -1 + 3 = 2, the last one.
        FIndex = ((Index % int(FPuzzles.size())) + int(FPuzzles.size())) % int(FPuzzles.size());
        const TPictureRecord& picture = *FPuzzles[size_t(FIndex)];
        // The running game is ended before the new picture is decoded, so after a failure there is
        // no old game to go back to. FIndex has already moved, so N then tries the picture after
        // the one that failed.
        FApp->StopGame();
        FApp->ResetGame();
        FOutcome.clear();
        try {
            const std::vector<uint8_t>& bytes = picture.Data.Bytes();
            TGameStart start;
            start.Picture = DecodeImage(bytes.data(), bytes.size());
            start.PictureName = picture.Name;
            // A level given on the command line applies to every picture played; otherwise each
            // picture uses the level the project has for it.
            start.Difficulty = uint8_t(FOptions.Level >= 0 ? FOptions.Level : FProject.LevelOf(picture.ID));
            FApp->PrepareGame(std::move(start));
            FApp->StartGame();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "velmora-view: picture %d: %s\n", FIndex, e.what());
            FStatus->setText(
                QString::fromStdString(std::string("This picture cannot be played: ") + e.what()));
            return false;
        }
        UpdateTitle();
        return true;
    }

private:
    // Bound keys end in UpdateTitle, since several of them change what the title shows; other keys
    // return early and leave it alone.
    void KeyPress(char Key) {
        switch (Key) {
        case 'e':
        case 'E':
            FApp->SetEdgesOnly(!FApp->EdgesOnly());
            break;
        case 'g':
        case 'G':
            FApp->ToggleGuide();
            break;
        case 'v':
        case 'V':
            // There may be no preview form, in which case the key does nothing.
            if (TQXGUIForm* preview = FApp->PreviewForm()) {
                preview->SetVisible(!preview->Visible());
                FApp->Workspace()->Invalidate();
            }
            break;
        case 'p':
        case 'P':
            // In any state other than running or paused the key has no effect.
            if (FApp->State() == gsRunning)
                FApp->PauseGame();
            else if (FApp->State() == gsPaused)
                FApp->ResumeGame();
            break;
        case 's':
        case 'S':
            FApp->SetSoundOn(!FApp->SoundOn());
            break;
        case 'a':
        case 'A':
            if (TQXJigsawBoard* board = FApp->Board()) board->SolveAll(0);
            break;
        case 'n':
        case 'N':
            // After the key has been handled: the next game replaces the screen.
            QMetaObject::invokeMethod(
                qApp, [this] { Play(FIndex + 1); }, Qt::QueuedConnection);
            break;
        default:
            return;
        }
        UpdateTitle();
    }

    // An outcome takes the place of the paused mark, while the edges-only and sound-off marks can
    // follow either.
    void UpdateTitle() {
        std::string title = FProject.Title + " - " + ClockText(FApp->Time);
        if (!FOutcome.empty())
            title += " - " + FOutcome;
        else if (FApp->State() == gsPaused)
            title += " - paused";
        if (FApp->EdgesOnly()) title += " - edges only";
        if (!FApp->SoundOn()) title += " - sound off";
        // The project title is Windows-1252 text, so the whole string is decoded as such; the
        // words added here are ASCII and read the same.
        FWindow.setWindowTitle(QStringFromWindows1252(title));
        FClock->setText(QString::fromStdString(ClockText(FApp->Time)));
    }

    TOptions FOptions;
    TJigsawProject2& FProject;
    std::vector<const TPictureRecord*> FPuzzles;
    int FIndex = 0;
    QMainWindow FWindow;
    QLabel* FStatus = nullptr;
    QLabel* FClock = nullptr;
    QProgressBar* FProgress = nullptr;
    QtTextRenderer FText;
    std::unique_ptr<QXPaintBoxParent> FParent;
    IPaintBox* FBox = nullptr;
    TObject FMainWindowObject; // parents the sound players
    TQXApplicationPtr<TQXJigsawApplication> FApp;
    std::string FOutcome;
};

} // namespace

int main(int argc, char** argv) {
    // SDL would otherwise turn SIGTERM and SIGINT into events nobody reads.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
    // QApplication removes the options it knows from argc and argv, so ParseOptions sees only what
    // is left.
    QApplication qt(argc, argv);
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: velmora-view PACKAGE [--picture N] [--level 0..5] [--size WxH]\n%s\n",
                     kKeysHelp);
        return 2;
    }

    SetMediaDeviceFactory(&SdlMediaDeviceFactory());
    // These three are declared before the scoped services that point to them, and so are destroyed
    // after them.
    QtMainThread mainThread;
    QtWindowTimerFactory timers;
    QtMessageBoxes boxes;
    TScopedServices services(TServiceSet{&mainThread, &timers, &boxes, nullptr});

    TJigsawProject2 project;
    try {
        project.LoadFromFile(options.Package);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-view: %s: %s\n", options.Package.c_str(), e.what());
        return 1;
    }
    // The main window chooses the wallpaper; here it is the first one.
    const int32_t wi = project.WallpaperIndex;
    // Keeps the package's own choice if it names a real wallpaper. Otherwise the first wallpaper
    // is taken, and the index stays as it was if there is none.
    if (wi < 0 || size_t(wi) >= project.Pictures.size() || !IsWallpaperID(project.Pictures[size_t(wi)]->ID))
        for (size_t i = 0; i < project.Pictures.size(); ++i)
            if (project.Pictures[i]->ID != 0 && IsWallpaperID(project.Pictures[i]->ID)) {
                project.WallpaperIndex = int32_t(i);
                break;
            }
    if (project.SkinData.Size() > 0) {
        try {
            // Rewound so that the skin is read from its first byte. A skin that fails to load is
            // reported but does not stop the game.
            project.SkinData.SetPosition(0);
            GamesSkin().Themes.LoadFromStream(project.SkinData);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "velmora-view: the skin cannot be read (%s); playing without it\n",
                         e.what());
        }
    }

    int status = 0;
    {
        // The inner block destroys the viewer while the project and the services still exist, and
        // before the last queued calls are run.
        TViewer viewer(options, project);
        viewer.Show();
        // If the first picture cannot be played, the event loop is not entered and the program
        // ends with 1.
        if (!viewer.Play(options.Picture)) status = 1;
        if (status == 0) status = QApplication::exec();
    }
    // The event loop has ended, so calls still in the queue are run here by hand.
    mainThread.RunPending();
    return status;
}
