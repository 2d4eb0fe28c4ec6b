/*
 * Arranges the main window according to the project's WindowMode: ApplyLayout sends 19 to
 * ApplySkin, 49 and 50 to FullScreenLayout, and gives other values a framed window over the work
 * area. The paths set up banners through SetUpBanners, whose switchers call back into ShowBanner
 * for the picture to show. Buttons, text areas, banner images and switchers are kept in TfrmMain,
 * and several hold plain pointers into the project, so the project must outlive them. Sizes are
 * read back from the widgets, so a change of size or of the widgets around the surface is followed
 * by Settle or Relayout first.
 */
#include "shell/MainLayout.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>
#include <cstring>

#include "gui/uQXGraphicEngine.h"
#include "platform/BmpCodec.h"
#include "shell/CommandCaptions.h"
#include "shell/GameDialog.h"
#include "shell/ImgBtn.h"
#include "shell/QtTextRenderer.h"
#include "shell/WindowRegion.h"
#include "shell/frmMain.h"

namespace {

// Window position modes of the project.
constexpr uint8_t poDesigned = 0;
constexpr uint8_t poScreenCenter = 4;

// Without a screen a fixed 1024 x 768 stands in, so callers can do their arithmetic without a null
// case.
QRect PrimaryScreenRect() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QRect PrimaryWorkArea() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// A bitmap the size a package gives must be one the bitmap class can hold;
// anything else is data that is not valid.
void CheckSize(int32_t Width, int32_t Height) {
    if (TBitmap32::SizeWouldOverflow(Width, Height)) throw EReadError();
}

// Copies a raw block of 32-bit pixels into Target: whole pixels only, never
// more than Target holds.
void CopyPixels(const TMemoryStream& Block, TBitmap32& Target) {
    // A block of 50 bytes holds 12 whole pixels, so a 10 x 10 bitmap gets those 12 and its other
    // 88 keep their old values; callers that reuse a bitmap clear it first. The factors are
    // widened to size_t before they are multiplied, so the product is not formed in 32 bits.
    const size_t pixels =
        std::min(size_t(Block.Size()) / 4, size_t(Target.Width()) * size_t(Target.Height()));
    if (pixels > 0) std::memcpy(Target.Bits(), Block.Memory(), pixels * 4);
}

// Widgets freed from inside their own event handlers (a button whose press
// picks another skin) go once the handler has returned.
void Discard(std::unique_ptr<QWidget>& Widget) {
    if (!Widget) return;
    Widget->hide();
    // The owning pointer is emptied first, so clearing the list it sits in cannot delete the
    // widget while its handler is still running.
    Widget.release()->deleteLater();
}

void HideActions(const QList<QAction*>& Actions) {
    for (QAction* action : Actions) {
        action->setVisible(false);
        // Hiding an entry leaves the visible flags inside its submenu as they are, so the
        // submenu's own actions are hidden too.
        if (QMenu* menu = action->menu()) HideActions(menu->actions());
    }
}

} // namespace

// ---------------------------------------------------------------- banner image

TBannerImage::TBannerImage(QWidget* Parent) : QWidget(Parent) {
    // The filter is installed whatever CentreInParent says, because the flag is set after
    // construction; eventFilter tests it at each event.
    if (Parent) Parent->installEventFilter(this);
}

void TBannerImage::PictureChanged() {
    // Resized first, as CentreNow works from the image's own width and height.
    if (AutoSize) resize(Picture.Width(), Picture.Height());
    if (CentreInParent) CentreNow();
    update();
}

void TBannerImage::CentreNow() {
    if (QWidget* parent = parentWidget())
        move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
}

void TBannerImage::paintEvent(QPaintEvent*) {
    if (Picture.Empty()) return;
    QPainter painter(this);
    const QImage image(reinterpret_cast<const uchar*>(Picture.Bits()), Picture.Width(), Picture.Height(),
                       Picture.Width() * 4, QImage::Format_RGB32);
    QRect target(0, 0, Picture.Width(), Picture.Height());
    // Stretch only ever shrinks. A 400 x 100 picture in a 200 x 100 widget is drawn at 200 x 50,
    // 25 pixels down when centred; a picture that already fits keeps its size.
    if (Stretch && (target.width() > width() || target.height() > height())) {
        const QSize fitted = target.size().scaled(size(), Qt::KeepAspectRatio);
        target.setSize(fitted);
    }
    if (Center) target.moveCenter(rect().center());
    painter.drawImage(target, image);
}

void TBannerImage::mousePressEvent(QMouseEvent* event) {
    // A press of another button ends a left press in progress, so the release that follows is no
    // click.
    FPressed = event->button() == Qt::LeftButton;
}

void TBannerImage::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    if (click && OnClick) OnClick();
}

bool TBannerImage::eventFilter(QObject* Watched, QEvent* Event) {
    if (CentreInParent && Watched == parentWidget() && Event->type() == QEvent::Resize) CentreNow();
    // The event is passed on after centring, so the parent still handles its own resize.
    return QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- layouts

TMainLayout::TMainLayout(TfrmMain& Main)
    : ScreenRect(PrimaryScreenRect), WorkArea(PrimaryWorkArea), FMain(Main) {}

void TMainLayout::ApplyLayout(TJigsawProject2& Project, int32_t SkinIndex) {
    FMain.Game().PositionMode = poScreenCenter;
    if (Project.WindowMode == 19) {
        // A window already on screen stays where the user has put it.
        ApplySkin(SkinIndex);
        // The centred position takes effect when the window is shown.
        if (!FMain.isVisible()) CentreOnScreen();
        return;
    }
    if (Project.WindowMode == 49 || Project.WindowMode == 50) {
        FullScreenLayout();
        return;
    }
    FMain.Game().PositionMode = poDesigned;
    // An earlier game may have left the window borderless and cut to a skin's shape. The frame has
    // to be back before PlaceOnWorkArea, which measures it.
    SetBorderless(false);
    FMain.clearMask();
    PlaceOnWorkArea();
    SetUpBanners(Project, 0);
    GraphicEngine().SetAlign(TAlign::alClient);
    // The surface fills ImageBack, the part of the client area under the strip.
    Settle();
}

void TMainLayout::PlaceOnWorkArea() {
    const QRect work = WorkArea();
    // The window manager fills the work area with the window, frame and
    // title bar kept, so that it can still be moved and resized. Its normal
    // place is the work area too, its frame inside it as far as it is known
    // (never larger: a window taller than the screen hides its title bar).
    if (!FMain.windowState().testFlag(Qt::WindowMaximized)) {
        const QRect frame = FMain.frameGeometry(), inner = FMain.geometry();
        // The offsets turn the wanted frame into the inner rectangle that setGeometry expects.
        // With a frame of 4 pixels at the sides and bottom and 30 at the top, a 1920 x 1040 work
        // area at the origin gives an inner area of 1912 x 1006 at (4, 30). If frame and inner
        // geometry are equal, the window takes the whole work area.
        FMain.setGeometry(work.adjusted(inner.left() - frame.left(), inner.top() - frame.top(),
                                        inner.right() - frame.right(), inner.bottom() - frame.bottom()));
    }
    FMain.setWindowState((FMain.windowState() & ~Qt::WindowFullScreen) | Qt::WindowMaximized);
}

void TMainLayout::SetFullScreen(bool On) {
    // The field holds the opposite of On, so the two differ exactly when the window is already in
    // the wanted state.
    if (On != FFullScreenLeft) return;
    FFullScreenLeft = !On;
    FullScreenLayout();
}

// Runs at a game start and again at each switch in or out of full screen, so its steps have to
// bear repeating: the banners are rebuilt and a clock item still in the menu bar is used again.
void TMainLayout::FullScreenLayout() {
    if (FMain.StatusBar1) FMain.StatusBar1->hide();
    if (FFullScreenLeft) {
        SetBorderless(false);
        PlaceOnWorkArea();
    } else {
        SetBorderless(true);
        // Centred, a window of the screen's size comes to rest at its origin.
        FMain.setWindowState(FMain.windowState() & ~Qt::WindowMaximized);
        FMain.setGeometry(ScreenRect());
    }
    GraphicEngine().SetAlign(TAlign::alClient);
    if (FMain.Game().Project) SetUpBanners(*FMain.Game().Project, 0);
    // One clock item: a game start without project menus keeps the bar as
    // it was, clock included.
    if (!FMain.ClockMenuItem || !FMain.menuBar()->actions().contains(FMain.ClockMenuItem))
        FMain.ClockMenuItem = FMain.menuBar()->addAction(QString());
    // The banner strip and the menu bar take room from the client area, so the layout is settled
    // before the backing bitmap is given the client widget's size.
    Settle();
    QWidget* client = FMain.ClientWidget();
    FMain.ImageBack->Bitmap.SetSize(client->width(), client->height());
    FMain.ImageBack->BitmapChanged();
}

void TMainLayout::ApplySkin(int32_t Index) {
    TJigsawProject2* project = FMain.Game().Project.get();
    if (!project || project->Skins.empty()) return;
    const bool inside = Index >= 0 && size_t(Index) < project->Skins.size();
    TSkin* skin = project->Skins[inside ? size_t(Index) : 0].get();
    // Nothing has been touched up to here, so a missing skin or one of another mode leaves the
    // window as it was.
    if (!skin || skin->Mode != 19) return;

    if (FMain.StatusBar1) FMain.StatusBar1->hide();
    SetUpBanners(*project, skin->ID);
    // A project with Banners but no containers makes SetUpBanners show the strip, which has no
    // place in a skin window.
    FMain.pnlBanner->hide();
    SetBorderless(true);
    HideActions(FMain.menuBar()->actions());
    FMain.menuBar()->hide();

    // A skin without a picture keeps the current background, mask and window size; its buttons and
    // areas are still built.
    if (skin->Bitmap.Size() > 0) {
        // The stream stays with the skin and may have been read before, so it is rewound for each
        // load.
        skin->Bitmap.SetPosition(0);
        TBitmap32 picture = LoadBmpFromStream(skin->Bitmap);
        if (const std::optional<QRegion> region = RegionFromBitmap(&picture, clBlack))
            FMain.setMask(*region);
        else
            FMain.clearMask();
        // Read now, because the picture is moved away on the next line.
        const int width = picture.Width(), height = picture.Height();
        FMain.ImageBack->Bitmap = std::move(picture);
        FMain.ImageBack->BitmapChanged();
        // Nothing else is left around the client area: the window takes the
        // picture's size.
        FMain.resize(width, height);
        Settle();
    }

    // A zero width or height means the skin gives no area, and the surface keeps its present
    // alignment and place.
    if (skin->AreaWidth != 0 && skin->AreaHeight != 0) {
        GraphicEngine().SetAlign(TAlign::alNone);
        GraphicEngine().SetPosition(skin->AreaLeft, skin->AreaTop);
        GraphicEngine().SetSize(skin->AreaWidth, skin->AreaHeight);
    }

    FreeSkinButtons();
    BuildSkinButtons(*skin);
    FMain.TextAreas.clear();
    // Comes after the new background is in ImageBack, since transparent areas copy their pixels
    // from it.
    BuildTextAreas(*skin);
}

// Makes a button for each match between the project's definitions and the skin's ButtonIDs, so an
// ID listed twice gives two buttons. They are created in the order of the definitions, which also
// decides which lies on top where they overlap.
void TMainLayout::BuildSkinButtons(TSkin& Skin) {
    TJigsawProject2* project = FMain.Game().Project.get();
    if (!project) return;
    for (const auto& def : project->SkinButtonDefs) {
        if (!def) continue;
        for (uint32_t id : Skin.ButtonIDs) {
            if (id != def->ID) continue;
            // Throws before the record and the widget exist; buttons finished earlier in the loop
            // stay in SkinButtons.
            CheckSize(def->Width, def->Height);
            auto record = std::make_unique<TSkinButtonRecord>();
            record->ID = def->ID;
            record->Kind = uint32_t(def->Command);
            auto* button = new TImgBtn(FMain.ImageBack);
            // The record owns the button although it also has a Qt parent, so it can be discarded
            // on its own when the skin changes.
            record->Button.reset(button);
            button->setGeometry(def->Left, def->Top, def->Width, def->Height);

            TBitmap32 bitmap(def->Width, def->Height);
            CopyPixels(def->NormalImage, bitmap);
            button->Picture = bitmap;
            button->Pic = bitmap;
            // Without this a hover block shorter than the bitmap would leave the end of the normal
            // picture showing.
            bitmap.Clear(0);
            CopyPixels(def->HotImage, bitmap);
            button->PicUp = bitmap;
            bitmap.Clear(0);
            CopyPixels(def->DownImage, bitmap);
            button->PicDown = std::move(bitmap);

            TScriptItem* script = nullptr;
            // The first entry with this ID decides, even if it carries no script; the button then
            // shows its pictures and does nothing.
            for (const auto& bs : project->ButtonScripts)
                if (bs && bs->ButtonID == record->ID) {
                    script = bs->Script.get();
                    break;
                }
            if (script) {
                // The script belongs to the project and is changed in place: the button's command
                // replaces its ID, and Execute later runs with that. The record and the handlers
                // only borrow the pointer.
                script->ID = def->Command;
                record->Script = script;
                TfrmMain* main = &FMain;
                // OnMouseDown is raised for any mouse button, so the command is wrapped to run on
                // the left one only.
                auto onPress = [](std::function<void()> Run) {
                    return [Run](TImgBtn&, TMouseButton Button, TShiftState, int, int) {
                        if (Button == TMouseButton::mbLeft) Run();
                    };
                };
                // these commands run on the press instead of the click
                switch (def->Command) {
                case cmdOpenGame:
                    button->OnMouseDown = onPress([main] { main->Game().OpenGame(); });
                    break;
                case cmdSelectSkin:
                    button->OnMouseDown = onPress([main] { main->SelectSkin(); });
                    break;
                case cmdPlayPicture:
                    button->OnMouseDown =
                        onPress([main, script] { main->Game().PlayPictureNumber(script->Parameter()); });
                    break;
                case cmdNewGame:
                    button->OnMouseDown = onPress([main] { main->Game().NewGame(); });
                    break;
                case cmdDifficulty:
                    button->OnMouseDown = onPress([main] { main->Game().ChangeDifficulty(); });
                    break;
                default:
                    // The other commands wait for the release, so the user can still back out by
                    // dragging off the button.
                    button->OnClick = [script](TImgBtn&) { script->Execute(); };
                    break;
                }
            }
            // a picture alone does not say what the button does
            const TScriptParameter none;
            const QString caption =
                FromWindows1252(CommandCaption(project, def->Command, script ? script->Parameter() : none));
            button->setToolTip(caption);
            // what a screen reader says for it
            button->setAccessibleName(caption.isEmpty() ? QStringLiteral("Skin button") : caption);
            // A child added to a parent that is already visible stays hidden until it is shown.
            button->show();
            FMain.SkinButtons.push_back(std::move(record));
        }
    }
}

void TMainLayout::BuildTextAreas(TSkin& Skin) {
    TJigsawProject2* project = FMain.Game().Project.get();
    if (!project) return;
    const TBitmap32& back = FMain.ImageBack->Bitmap;
    for (const auto& def : project->TextAreaDefs) {
        if (!def || def->SkinID != Skin.ID) continue;
        CheckSize(def->Width, def->Height);
        auto record = std::make_unique<TTextAreaRecord>();
        record->ID = def->ID;
        record->Left = def->Left;
        record->Top = def->Top;
        record->BrushColor = TColor(def->BackColor);
        record->Font.Name = def->Font.Name;
        // A size of 0 means the font is given by height, in pixels at 96 per inch and negative by
        // custom: -16 becomes 16 * 72 / 96 = 12 points.
        record->Font.Size = def->Font.Size != 0 ? def->Font.Size : -def->Font.Height * 72 / 96;
        record->Font.Style = def->Font.Style;
        record->Font.Color = TColor(def->Font.Color);
        record->Background.SetSize(def->Width, def->Height);
        if (def->Transparent)
            record->Background.CopyRect(
                0, 0, back, TRect{def->Left, def->Top, def->Left + def->Width, def->Top + def->Height});
        else
            record->Background.Clear(Color32FromColor(record->BrushColor));
        FMain.TextAreas.push_back(std::move(record));
    }
}

// ---------------------------------------------------------------- banners

void TMainLayout::ClearBanners() {
    // The switchers go first, since they hold plain pointers to the images discarded next.
    if (FMain.BannerSwitchers) FMain.BannerSwitchers->Clear();
    for (auto& image : FMain.BannerImages)
        Discard(image);
    FMain.BannerImages.clear();
}

// Ends in one of three ways: an image per container of the skin in layout 19, a single image in
// the strip, or no banners and a hidden strip. Each way clears the earlier switchers and images
// first.
void TMainLayout::SetUpBanners(TJigsawProject2& Project, uint32_t SkinID) {
    if (!FMain.BannerSwitchers) FMain.BannerSwitchers = std::make_unique<TBannerSwitcherManager>();
    TBannerContainerManager* containers = Project.BannerContainers.get();
    if (containers && containers->Count() > 0 && Project.WindowMode == 19) {
        ClearBanners();
        FMain.BannerContainer.reset();
        FMain.pnlBanner->hide();
        for (int32_t i = 0; i < containers->Count(); ++i) {
            TBannerContainer* container = containers->Items(i);
            // If no container belongs to this skin, no banner is shown; the strip is not used
            // instead.
            if (!container || container->SkinID != SkinID) continue;
            auto* image = new TBannerImage(FMain.ImageBack);
            FMain.BannerImages.emplace_back(image);
            image->AutoSize = true;
            image->Center = true;
            image->show();
            TBannerSwitcher& switcher = FMain.BannerSwitchers->Add();
            switcher.SetBanners(container);
            switcher.Image = image;
            switcher.OnSwitchBanner = [this](TBannerSwitcher& Sender) { ShowBanner(Sender); };
            // Started last, so that a switch event finds the banners, the image and the handler in
            // place.
            switcher.Start();
        }
        return;
    }
    if (Project.Banners && Project.Banners->Count() > 0) {
        FMain.pnlBanner->show();
        ClearBanners();
        auto* image = new TBannerImage(FMain.pnlBanner);
        FMain.BannerImages.emplace_back(image);
        image->AutoSize = true;
        image->Center = true;
        image->Stretch = true;
        image->CentreInParent = true;
        image->show();
        // The switcher below still points at the container it replaces.
        auto container = std::make_unique<TBannerContainer>(Project.Banners.get());
        for (int32_t i = 0; i < Project.Banners->Count(); ++i)
            container->Add(Project.Banners->Items(i));
        FMain.BannerContainer = std::move(container);
        TBannerSwitcher& switcher = FMain.BannerSwitchers->Add();
        switcher.SetBanners(FMain.BannerContainer.get());
        switcher.Image = image;
        switcher.OnSwitchBanner = [this](TBannerSwitcher& Sender) { ShowBanner(Sender); };
        switcher.Start();
        return;
    }
    FMain.pnlBanner->hide();
    ClearBanners();
    FMain.BannerContainer.reset();
}

void TMainLayout::ShowBanner(TBannerSwitcher& Switcher) {
    TBannerContainer* container = Switcher.Banners();
    TBanner* banner = Switcher.CurrentBanner();
    // The cast relies on SetUpBanners, which stores a TBannerImage here.
    auto* image = static_cast<TBannerImage*>(Switcher.Image);
    if (!container || !banner || !image) return;
    banner->Data().SetPosition(0);
    TBitmap32 picture;
    if (banner->DecodePicture(picture)) {
        image->Picture = std::move(picture);
        image->PictureChanged();
    } else {
        // The previous picture stays on view, but the hint, click and cursor set below are those
        // of the new banner.
        banner->Data().SetPosition(0);
    }
    if (FMain.Game().Project && FMain.Game().Project->WindowMode == 19) {
        image->move(container->Left, container->Top);
    } else {
        // The strip is 4 pixels higher than its container: for a height of 60 it becomes 64, and
        // an image 60 high sits 2 pixels from the top.
        FMain.pnlBanner->setFixedHeight(container->Height() + 4);
        // The strip takes its new height (and, in a window not shown yet, its
        // width) now, so that the image is centred in what will be seen.
        Relayout();
        image->CentreNow();
    }
    banner->Script().ActualSender = image;
    // Replaced at every switch, so a click runs the script of the banner shown now.
    image->OnClick = [banner] { banner->Script().Execute(); };
    image->setToolTip(QStringFromWindows1252(banner->Hint()));
    image->setAccessibleName(image->toolTip().isEmpty() ? QStringLiteral("Banner") : image->toolTip());
    if (banner->Script().ID != 0)
        image->setCursor(Qt::PointingHandCursor);
    else
        image->unsetCursor();
}

// ---------------------------------------------------------------- skin choice

void TMainLayout::SelectSkin() {
    TJigsawProject2* project = FMain.Game().Project.get();
    if (!project) return;
    TQXJigsawApplication* app = FMain.Game().GameApp.get();
    if (app) app->PauseGame();
    int32_t index = project->StartSkinIndex;
    // The dialog writes the choice into index, so it has to run before the comparison with the
    // skin in use.
    if (FMain.Dialogs().SelectSkin(*project, index) == TModalResult::mrOk &&
        index != FMain.Game().SkinIndex) {
        FMain.Game().SkinIndex = index;
        project->CurrentSkin = index;
        project->StartSkinIndex = index;
        ApplySkin(index);
        if (app) {
            // The skin may have changed both the background picture and the surface's size, so the
            // background is rebuilt and the board resized after ApplySkin.
            app->BuildBackground();
            if (TQXJigsawBoard* board = app->Board())
                board->SetSize(GraphicEngine().Width(), GraphicEngine().Height());
        }
        const QRect screen = ScreenRect();
        FMain.move(screen.left() + (screen.width() - FMain.frameGeometry().width()) / 2,
                   screen.top() + (screen.height() - FMain.frameGeometry().height()) / 2);
        if (app) app->CentreGuide();
    }
    // Reached after a cancelled dialog as well, to match the PauseGame above.
    if (app) app->ResumeGame();
}

// ---------------------------------------------------------------- dragging

void TMainLayout::ImageBackMouseDown(int X, int Y) {
    FMain.DragOrigin = TPoint{X, Y};
}

void TMainLayout::ImageBackMouseMove(TShiftState Shift) {
    // An X of -1 marks that no drag is under way.
    if (!(Shift & ssLeft) || FMain.DragOrigin.X == -1) return;
    const QPoint cursor = QCursor::pos();
    // Keeps the pressed point under the cursor: pressed at (30, 20) with the cursor now at (500,
    // 400), the window goes to (470, 380).
    FMain.move(cursor.x() - FMain.DragOrigin.X, cursor.y() - FMain.DragOrigin.Y);
}

// ---------------------------------------------------------------- helpers

void TMainLayout::SetBorderless(bool On) {
    if (FMain.windowFlags().testFlag(Qt::FramelessWindowHint) == On) return;
    // Read before the flag changes, as afterwards the window would count as hidden.
    const bool shown = FMain.isVisible();
    FMain.setWindowFlag(Qt::FramelessWindowHint, On);
    // Changing the flags hides a shown window.
    if (shown) FMain.show();
}

void TMainLayout::Relayout() {
    // A window that was never shown keeps the layout of its first size
    // until it is laid out again for the new one.
    for (QLayout* layout : {FMain.layout(), FMain.ClientWidget()->layout()})
        if (layout) {
            // Drops the cached sizes, without which activate could find nothing to do.
            layout->invalidate();
            layout->activate();
        }
}

void TMainLayout::Settle() {
    Relayout();
    FMain.SettleLayout();
}

void TMainLayout::CentreOnScreen() {
    const QRect screen = ScreenRect();
    const QRect frame = FMain.frameGeometry();
    FMain.move(screen.left() + (screen.width() - frame.width()) / 2,
               screen.top() + (screen.height() - frame.height()) / 2);
}

void TMainLayout::FreeSkinButtons() {
    for (auto& record : FMain.SkinButtons)
        if (record) Discard(record->Button);
    FMain.SkinButtons.clear();
}
