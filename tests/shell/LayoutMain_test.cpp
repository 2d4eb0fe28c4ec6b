// The main window laid out for each window layout, the skin window with its
// buttons, clock areas and banners, the skin choice and window dragging, on
// the real main window (no game running).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>

#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeDialogs.h"
#include "fakes/FakeServices.h"
#include "gui/uQXGraphicEngine.h"
#include "package/uExecData.h"
#include "platform/BmpCodec.h"
#include "shell/ImgBtn.h"
#include "shell/MainLayout.h"
#include "shell/QXPaintBox.h"
#include "shell/QtTestSupport.h"
#include "shell/frmMain.h"

namespace {

// The screen and the work area differ in top and height, so a geometry check tells which of the
// two a layout used.
const QRect kScreen(0, 0, 1280, 1024);
const QRect kWork(0, 30, 1280, 994); // a panel on top

// A picture of w x h of one colour inside a black border of the given width.
TBitmap32 Framed(int w, int h, int border, TColor32 inside) {
    // FillRect takes right and bottom as exclusive edges: 200 x 150 with a border of 10 fills x 10
    // to 189 and y 10 to 139.
    TBitmap32 b(w, h);
    b.Clear(Color32(0, 0, 0));
    b.FillRect(border, border, w - border, h - border, inside);
    return b;
}

// Clears the stream first, so a second call replaces the picture instead of appending to it. At 24
// bits the alpha of the colours is not stored.
void PutBmp(const TBitmap32& picture, TMemoryStream& stream) {
    stream.Clear();
    SaveBmpToStream(picture, stream, TBmpBitDepth::bd24);
}

// count pixels of colour c, as a raw 32-bit block.
void PutBlock(TMemoryStream& block, size_t count, TColor32 c) {
    block.Clear();
    for (size_t i = 0; i < count; ++i)
        block.Write(&c, 4);
}

// One call of the script executor as the fixture records it. Sender is kept only to compare
// addresses and is not dereferenced.
struct TExecuted {
    void* Sender;
    int32_t Command;
};

// Builds a real main window with an empty project, fixed screen rectangles and a script executor
// that records commands instead of running them. Tests fill the project through the Add helpers,
// apply a layout or skin, then inspect the widgets and Executed.
class LayoutMain : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        Main = std::make_unique<TfrmMain>(Dialogs, TStartOptions{});
        Main->Game().Project = std::make_unique<TJigsawProject2>();
        Main->Game().Project->Clear();
        Main->BannerSwitchers = std::make_unique<TBannerSwitcherManager>();
        // The graphic engine is attached to a parent made on ImageBack, so its alignment and size
        // can be checked against that widget.
        PaintBoxParent = std::make_unique<QXPaintBoxParent>(Main->ImageBack);
        GraphicEngine().Attach(*PaintBoxParent);
        // As in the player: the widgets were laid out once at the first size
        // before any layout, the window never shown.
        Main->layout()->activate();
        Main->ClientWidget()->layout()->activate();
        // Fixed rectangles replace the real desktop, so expected positions such as the centred
        // skin window do not depend on the machine.
        Layout().ScreenRect = [] { return kScreen; };
        Layout().WorkArea = [] { return kWork; };
        // The lambda captures the fixture and fills Executed, so a test can tell that a command
        // was requested without its effects happening.
        SetScriptExecutor([this](void* sender, int32_t command, const TScriptParameter&) {
            Executed.push_back({sender, command});
        });
    }
    void TearDown() override {
        // Main is reset by hand because member order alone would destroy PaintBoxParent first. The
        // deferred deletions are sent in between, since no event loop runs here to carry them out.
        Main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PaintBoxParent.reset();
    }

    TMainLayout& Layout() { return *Main->Layout(); }
    TJigsawProject2& P() { return *Main->Game().Project; }

    // A skin of mode 19 with a 200 x 150 picture framed by 10 black pixels.
    TSkin& AddSkin(uint32_t id, int w = 200, int h = 150, TColor32 inside = Color32(40, 90, 200)) {
        // The skin lives on the heap behind a smart pointer, so the returned reference stays valid
        // when later calls make the vector grow.
        auto skin = std::make_unique<TSkin>();
        skin->ID = id;
        skin->Mode = 19;
        PutBmp(Framed(w, h, 10, inside), skin->Bitmap);
        P().Skins.push_back(std::move(skin));
        return *P().Skins.back();
    }
    TSkinButtonDef& AddButton(uint32_t id, int left, int top, int command) {
        auto def = std::make_unique<TSkinButtonDef>();
        def->ID = id;
        def->Left = left;
        def->Top = top;
        def->Width = 8;
        def->Height = 5;
        def->Command = command;
        // 8 x 5 makes 40 pixels, which exactly fills the button. The three colours differ so that
        // a mixed-up picture shows in the pixel checks.
        PutBlock(def->NormalImage, 40, Color32(1, 2, 3, 0));
        PutBlock(def->HotImage, 40, Color32(4, 5, 6, 0));
        PutBlock(def->DownImage, 40, Color32(7, 8, 9, 0));
        P().SkinButtonDefs.push_back(std::move(def));
        return *P().SkinButtonDefs.back();
    }
    // Links the script to a button through the ID only, so it can be added before or after the
    // button definition but must be there when the skin is applied.
    TButtonScript& AddButtonScript(uint32_t buttonID) {
        auto bs = std::make_unique<TButtonScript>();
        bs->ButtonID = buttonID;
        P().ButtonScripts.push_back(std::move(bs));
        return *P().ButtonScripts.back();
    }
    TBanner& AddBanner(int w, int h, TColor32 c, const std::string& url, int32_t eventID) {
        TBanner& banner = P().Banners->Add();
        banner.TypeData = tdBMP;
        TBitmap32 picture(w, h);
        picture.Clear(c);
        // The encoded picture has to be in Data before RecomputeSize below, and the size checks of
        // the strip and the skin banners rest on it.
        SaveBmpToStream(picture, banner.Data(), TBmpBitDepth::bd24);
        banner.URL = url;
        // The tests call Next() themselves: a tick of the strip's timer
        // while a loaded machine is slow must not rotate it mid-test.
        banner.Interval = 600000;
        banner.SetEventID(eventID);
        banner.RecomputeSize();
        return banner;
    }
    // The cast is unchecked and relies on the record really holding a TImgBtn; an index out of
    // range throws from at().
    TImgBtn* Button(size_t i) { return static_cast<TImgBtn*>(Main->SkinButtons.at(i)->Button.get()); }
    TBannerImage* BannerImage(size_t i) { return static_cast<TBannerImage*>(Main->BannerImages.at(i).get()); }

    // Sends a left press and release at the same point. The widget must survive its own press: the
    // skin-choice button triggers a rebuild there and still receives the release, as its deletion
    // is deferred.
    void Click(QWidget* w, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }

    TFakeServices Services;
    TFakeDialogs Dialogs;
    // Declared after Dialogs, which its constructor is given, so the dialogs are destroyed later
    // than the window.
    std::unique_ptr<TfrmMain> Main;
    std::unique_ptr<QXPaintBoxParent> PaintBoxParent;
    std::vector<TExecuted> Executed;
};

TEST_F(LayoutMain, OrdinaryLayoutsFillTheWorkAreaWithTheSurfaceFillingImageBack) {
    // All these modes share one outcome, and they run on the same window, so each round also
    // starts from the state the one before left.
    for (uint16_t mode : {0, 1, 15, 20, 21, 48, 51}) {
        SCOPED_TRACE(mode);
        P().WindowMode = mode;
        Layout().ApplyLayout(P(), 0);
        // maximised by the window manager, frame kept; never beyond the work area
        EXPECT_TRUE(Main->windowState().testFlag(Qt::WindowMaximized));
        EXPECT_EQ(Main->geometry(), kWork); // the frame is not known before the window is shown
        EXPECT_FALSE(Main->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(Main->Game().PositionMode, 0);
        EXPECT_EQ(GraphicEngine().Align(), TAlign::alClient);
        EXPECT_EQ(GraphicEngine().Width(), Main->ImageBack->width());
        EXPECT_EQ(GraphicEngine().Height(), Main->ImageBack->height());
        // Equal widths alone would also hold for a surface and an ImageBack that were both left
        // small; this shows that they really grew with the 1280 pixel window.
        EXPECT_GT(GraphicEngine().Width(), 1000);
        EXPECT_FALSE(Main->pnlBanner->isVisibleTo(Main.get())); // no banners
    }
}

TEST_F(LayoutMain, FullScreenLayoutsCoverTheScreenAndAppendAClockItem) {
    for (uint16_t mode : {49, 50}) {
        SCOPED_TRACE(mode);
        P().WindowMode = mode;
        // Starts each mode with a single item in the bar, so the clock item found last below was
        // appended in this round.
        Main->menuBar()->clear();
        Main->menuBar()->addAction("Game");
        Layout().ApplyLayout(P(), 0);
        EXPECT_EQ(Main->geometry(), kScreen);
        EXPECT_TRUE(Main->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_FALSE(Main->StatusBar1->isVisibleTo(Main.get()));
        EXPECT_EQ(Main->Game().PositionMode, 4);
        ASSERT_NE(Main->ClockMenuItem, nullptr);
        EXPECT_EQ(Main->menuBar()->actions().back(), Main->ClockMenuItem);
        EXPECT_TRUE(Main->ClockMenuItem->text().isEmpty());
        EXPECT_EQ(GraphicEngine().Align(), TAlign::alClient);
        EXPECT_EQ(GraphicEngine().Width(), Main->ImageBack->width());
        EXPECT_EQ(GraphicEngine().Height(), Main->ImageBack->height());
        // The background bitmap has to be as wide as the client area, not left at the size of an
        // earlier layout.
        EXPECT_EQ(Main->ImageBack->Bitmap.Width(), Main->ClientWidget()->width());
        // the next game start keeps the one clock item
        const qsizetype items = Main->menuBar()->actions().size();
        QAction* clock = Main->ClockMenuItem;
        // Applying the layout again must reuse the clock item; otherwise the bar would gain
        // another one at each game start.
        Layout().ApplyLayout(P(), 0);
        EXPECT_EQ(Main->menuBar()->actions().size(), items);
        EXPECT_EQ(Main->ClockMenuItem, clock);
    }
}

TEST_F(LayoutMain, SkinWindowIsCutFromItsPictureWithThePlayAreaInside) {
    P().WindowMode = 19;
    // Two skins of different size show that the second argument of ApplyLayout is a position in
    // the list: 1 picks the skin with ID 8, not the first.
    AddSkin(7, 300, 200);
    TSkin& second = AddSkin(8, 200, 150);
    second.AreaLeft = 20;
    second.AreaTop = 25;
    second.AreaWidth = 160;
    second.AreaHeight = 100;
    Main->menuBar()->addAction("Game")->setMenu(new QMenu(Main.get()));
    Main->menuBar()->actions()[0]->menu()->addAction("New");

    Layout().ApplyLayout(P(), 1);
    EXPECT_TRUE(Main->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(Main->StatusBar1->isVisibleTo(Main.get()));
    EXPECT_FALSE(Main->menuBar()->isVisibleTo(Main.get()));
    // The menu entries are hidden as well as the bar that holds them, so hiding the bar alone
    // would not pass.
    EXPECT_FALSE(Main->menuBar()->actions()[0]->menu()->actions()[0]->isVisible());
    EXPECT_EQ(Main->size(), QSize(200, 150));
    EXPECT_EQ(Main->ImageBack->geometry(), QRect(0, 0, 200, 150));
    // With the screen of 1280 x 1024 this is (540, 437).
    EXPECT_EQ(Main->ImageBack->Bitmap.Width(), 200);
    // Centred on the screen before it is first shown.
    EXPECT_EQ(Main->pos(), QPoint((1280 - 200) / 2, (1024 - 150) / 2));
    // The black border lies outside the window.
    const QRegion mask = Main->mask();
    // The picture of 200 x 150 less 10 pixels on each side leaves 180 x 130, starting at (10, 10).
    EXPECT_EQ(mask.boundingRect(), QRect(10, 10, 180, 130));
    EXPECT_FALSE(mask.contains(QPoint(5, 70)));
    EXPECT_TRUE(mask.contains(QPoint(10, 10)));
    EXPECT_EQ(GraphicEngine().Align(), TAlign::alNone);
    EXPECT_EQ(GraphicEngine().Left(), 20);
    EXPECT_EQ(GraphicEngine().Top(), 25);
    EXPECT_EQ(GraphicEngine().Width(), 160);
    EXPECT_EQ(GraphicEngine().Height(), 100);

    // An index outside the skins takes the first; its area of 0 leaves the
    // surface where it was.
    Layout().ApplySkin(5);
    EXPECT_EQ(Main->size(), QSize(300, 200));
    // The mask is rebuilt from the new picture: 300 x 200 less the border gives 280 x 180.
    EXPECT_EQ(Main->mask().boundingRect(), QRect(10, 10, 280, 180));
    EXPECT_EQ(GraphicEngine().Left(), 20);
    EXPECT_EQ(GraphicEngine().Width(), 160);
}

TEST_F(LayoutMain, SkinEdgeCases) {
    P().WindowMode = 19;
    // All black: no shape, the window keeps its rectangle.
    TSkin& black = AddSkin(1, 50, 40);
    // A border of 25 in a picture 50 wide makes the inner rectangle run from x = 25 to x = 25, so
    // it is empty and the picture stays black.
    PutBmp(Framed(50, 40, 25, 0), black.Bitmap);
    // A small mask is set first, so the empty mask below proves that applying the skin removed it.
    Main->setMask(QRegion(0, 0, 5, 5));
    Layout().ApplySkin(0);
    EXPECT_TRUE(Main->mask().isEmpty());
    EXPECT_EQ(Main->size(), QSize(50, 40));

    // A skin of another mode changes nothing.
    P().Skins[0]->Mode = 15;
    // A size that no skin here has, so any resize by the skipped skin would be noticed.
    Main->resize(333, 222);
    Layout().ApplySkin(0);
    EXPECT_EQ(Main->size(), QSize(333, 222));

    // A shape picture that is no bitmap is a stream error for the launch to report.
    P().Skins[0]->Mode = 19;
    P().Skins[0]->Bitmap.Clear();
    // The bytes open with the BMP signature but end after five, so reading the header must fail.
    const uint8_t junk[] = {'B', 'M', 1, 2, 3};
    P().Skins[0]->Bitmap.Write(junk, sizeof junk);
    // The first call proves that something is thrown, the second below looks at its type; the try
    // block alone would pass silently if nothing were thrown.
    EXPECT_ANY_THROW(Layout().ApplySkin(0));
    try {
        Layout().ApplySkin(0);
    } catch (const EStreamError&) {
    } catch (const EImageError&) {
    } catch (...) {
        ADD_FAILURE() << "not a data error";
    }
}

TEST_F(LayoutMain, SkinButtonsTakeTheirPicturesAndRunTheirCommands) {
    P().WindowMode = 19;
    TSkin& skin = AddSkin(3);
    AddButton(11, 20, 30, 8);  // sound: a click runs the script
    AddButton(12, 40, 30, 9);  // select skin: a press opens the dialog
    AddButton(13, 60, 30, 15); // no script: does nothing
    // The blocks of this button have the wrong length on purpose: too short, not a whole number of
    // pixels, and too long.
    TSkinButtonDef& shortBlocks = AddButton(14, 80, 30, 2);
    PutBlock(shortBlocks.NormalImage, 3, Color32(9, 9, 9, 0)); // 3 of 40 pixels
    shortBlocks.HotImage.Clear();
    const uint8_t tail[] = {1, 2, 3, 4, 5, 6}; // one pixel and two stray bytes
    shortBlocks.HotImage.Write(tail, sizeof tail);
    PutBlock(shortBlocks.DownImage, 100, Color32(5, 5, 5, 0)); // more than the button holds
    // Six IDs give five buttons in list order: 12 is built twice, and 99 is dropped because no
    // definition has it.
    skin.ButtonIDs = {11, 12, 12, 13, 14, 99};
    AddButtonScript(11).Script->ID = 0; // takes the button's command
    AddButtonScript(12);
    AddButtonScript(14);

    Layout().ApplySkin(0);
    ASSERT_EQ(Main->SkinButtons.size(), 5u); // 12 twice, 99 has no definition
    EXPECT_EQ(Main->SkinButtons[1]->ID, 12u);
    EXPECT_EQ(Main->SkinButtons[2]->ID, 12u);
    EXPECT_EQ(Button(1)->geometry(), Button(2)->geometry());
    EXPECT_EQ(Main->SkinButtons[3]->Script, nullptr);
    EXPECT_EQ(Main->SkinButtons[0]->Script, P().ButtonScripts[0]->Script.get());
    // The command was written back into the project's own script, not into a copy: the record
    // above points at the same object.
    EXPECT_EQ(P().ButtonScripts[0]->Script->ID, 8);
    EXPECT_EQ(Main->SkinButtons[0]->Kind, 8u);

    TImgBtn* b = Button(0);
    EXPECT_EQ(b->parentWidget(), Main->ImageBack);
    EXPECT_EQ(b->geometry(), QRect(20, 30, 8, 5));
    EXPECT_TRUE(b->isVisibleTo(Main.get()));
    EXPECT_EQ(b->Pic.Pixel(7, 4), Color32(1, 2, 3, 0));
    EXPECT_EQ(b->Picture.Pixel(0, 0), Color32(1, 2, 3, 0));
    EXPECT_EQ(b->PicUp.Pixel(3, 2), Color32(4, 5, 6, 0));
    EXPECT_EQ(b->PicDown.Pixel(3, 2), Color32(7, 8, 9, 0));
    TImgBtn* s = Button(4);
    EXPECT_EQ(s->Pic.Pixel(2, 0), Color32(9, 9, 9, 0));
    // Only three pixels were supplied, so x = 0 to 2 are set and the rest of the picture is zero.
    EXPECT_EQ(s->Pic.Pixel(3, 0), 0u);
    // The bytes 1, 2, 3, 4 read as a little-endian value give 0x04030201. The stray 5 and 6 do not
    // make a pixel, so the next one stays 0.
    EXPECT_EQ(s->PicUp.Pixel(0, 0), 0x04030201u);
    EXPECT_EQ(s->PicUp.Pixel(1, 0), 0u);
    EXPECT_EQ(s->PicDown.Pixel(7, 4), Color32(5, 5, 5, 0));

    Click(b, {2, 2});
    ASSERT_EQ(Executed.size(), 1u);
    EXPECT_EQ(Executed[0].Command, 8);
    // Button 13 has a command but no script, so its click leaves the count at 1.
    Click(Button(3), {2, 2});
    EXPECT_EQ(Executed.size(), 1u);

    // The skin-choice button opens the dialog on its press and, on a new
    // choice, the skin is rebuilt although the pressed button is one of it.
    AddSkin(4, 120, 90);
    // The queued answer is a list position: 1 is the skin with ID 4 just added.
    Dialogs.SkinAnswers.push_back(1);
    QPointer<QWidget> pressed(Button(1));
    Click(pressed, {1, 1});
    ASSERT_FALSE(Dialogs.Log.empty());
    EXPECT_EQ(Dialogs.Log.back().Kind, "SelectSkin");
    EXPECT_EQ(Dialogs.Log.back().Number, 0); // the start index
    // The choice is recorded in the game and in two fields of the project, which must agree.
    EXPECT_EQ(Main->Game().SkinIndex, 1);
    EXPECT_EQ(P().StartSkinIndex, 1);
    EXPECT_EQ(P().CurrentSkin, 1);
    EXPECT_EQ(Main->size(), QSize(120, 90));
    EXPECT_TRUE(Main->SkinButtons.empty()); // skin 4 has none
    // The window is centred again for its new size, here at (580, 467).
    EXPECT_EQ(Main->pos(), QPoint((1280 - 120) / 2, (1024 - 90) / 2));
    // The old button is only marked for deletion during its own press; it goes when the deferred
    // deletions are sent here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pressed.isNull());
    // Button 12 has a script, yet its press is handled by opening the dialog, so nothing more
    // reaches the executor.
    EXPECT_EQ(Executed.size(), 1u);
}

TEST_F(LayoutMain, SkinButtonsShowTheirCommandsCaptionAsTooltip) {
    P().WindowMode = 19;
    TSkin& skin = AddSkin(3);
    // Puts the entry inside a submenu of its own, so the caption lookup has to search the
    // children. A picture of -1 leaves the script without a parameter.
    auto entry = [&](uint8_t kind, const std::string& caption, int32_t command, int32_t picture) {
        auto e = std::make_unique<TMenuEntry>();
        e->Kind = kind;
        e->Name = "name";
        e->Caption = caption;
        e->Script->ID = command;
        if (picture >= 0) e->Script->Parameter().AddInteger(picture);
        auto sub = std::make_unique<TMenuEntry>();
        sub->Caption = "&Game";
        sub->Kind = kind;
        sub->Children.push_back(std::move(e));
        P().Menus.push_back(std::move(sub));
    };
    entry(0, "&New game", 15, -1);
    entry(0, "Lake", 14, 0);
    entry(0, "Sun && Sea", 14, 1);
    entry(1, "Sound &on", 8, -1);
    entry(0, "", 22, -1); // an empty caption shows the name
    entry(0, "&Difficulty...", 23, -1);
    // Command 14 needs its parameter to match as well: picture 1 finds "Sun & Sea", while 5 has no
    // entry and gets a general text. Command 9 has no menu entry and gets a text of its own.
    // Single & marks and the trailing dots are removed, and && becomes one &.
    const struct {
        int32_t Command;
        int32_t Picture; // -1: no parameter
        const char* Tooltip;
    } cases[] = {
        {15, -1, "New game"}, {14, 1, "Sun & Sea"},   {14, 5, "Play a picture"},
        {8, -1, "Sound on"},  {22, -1, "name"},       {9, -1, "Select a skin"},
        {0, -1, ""},          {23, -1, "Difficulty"},
    };
    uint32_t id = 20;
    for (const auto& c : cases) {
        // The buttons all lie at the same place, which does no harm because only their tooltips
        // are read.
        AddButton(id, 0, 0, c.Command);
        if (c.Picture >= 0) AddButtonScript(id).Script->Parameter().AddInteger(c.Picture);
        skin.ButtonIDs.push_back(id++);
    }
    Layout().ApplySkin(0);
    // An exact count matters because the loop below pairs button i with case i by position.
    ASSERT_EQ(Main->SkinButtons.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Button(i)->toolTip().toStdString(), cases[i].Tooltip) << i;
}

TEST_F(LayoutMain, SelectingTheSkinInUseChangesNothing) {
    P().WindowMode = 19;
    TSkin& skin = AddSkin(3);
    AddButton(11, 20, 30, 8);
    skin.ButtonIDs = {11};
    AddSkin(4, 120, 90);
    Layout().ApplySkin(0);
    QWidget* before = Main->SkinButtons.at(0)->Button.get();
    // Moved off centre, so a needless rebuild would show in the position as well as in the
    // button's address.
    Main->move(5, 6);
    Dialogs.SkinAnswers.push_back(0);
    Layout().SelectSkin();
    EXPECT_EQ(Main->SkinButtons.at(0)->Button.get(), before);
    EXPECT_EQ(Main->pos(), QPoint(5, 6));
    // Cancelled: nothing either.
    Layout().SelectSkin();
    EXPECT_EQ(Main->Game().SkinIndex, 0);
    EXPECT_EQ(Main->size(), QSize(200, 150));
}

TEST_F(LayoutMain, TextAreasKeepTheBackgroundTheClockIsDrawnOn) {
    P().WindowMode = 19;
    AddSkin(3, 200, 150, Color32(40, 90, 200));
    AddSkin(4);
    // Every area has the same rectangle and font, so the backgrounds differ only through skin,
    // transparency and colour.
    auto area = [&](uint32_t id, uint32_t skinID, bool transparent, TProjectColor back) {
        auto def = std::make_unique<TTextAreaDef>();
        def->ID = id;
        def->SkinID = skinID;
        def->Left = 5;
        def->Top = 6;
        def->Width = 30;
        def->Height = 12;
        def->Transparent = transparent;
        def->BackColor = back;
        def->Font.Name = "Arial";
        def->Font.Size = 10;
        def->Font.Style = fsBold;
        def->Font.Color = 0x0000FF;
        P().TextAreaDefs.push_back(std::move(def));
    };
    area(1, 3, true, 0);
    area(2, 4, false, 0);          // another skin's
    area(3, 3, false, 0x00FF00);   // green
    area(4, 3, false, 0x8000000F); // the button face, a system colour

    Layout().ApplySkin(0);
    // Of the four areas, 1, 3 and 4 belong to skin ID 3. The area with ID 2 is left out, so
    // positions in TextAreas and IDs differ.
    ASSERT_EQ(Main->TextAreas.size(), 3u);
    const TTextAreaRecord& t = *Main->TextAreas[0];
    EXPECT_EQ(t.ID, 1u);
    EXPECT_EQ(t.Left, 5);
    EXPECT_EQ(t.Top, 6);
    ASSERT_EQ(t.Background.Width(), 30);
    ASSERT_EQ(t.Background.Height(), 12);
    // Copied from under the area: black border left and top, then the skin's blue.
    EXPECT_EQ(t.Background.Pixel(0, 0) & 0xFFFFFF, 0u);
    // Pixel (10, 8) of the area lies at (15, 14) in the skin, past the 10 pixel border; pixel (0,
    // 0) lies at (5, 6), inside it.
    EXPECT_EQ(t.Background.Pixel(10, 8) & 0xFFFFFF, Color32(40, 90, 200) & 0xFFFFFF);
    EXPECT_EQ(t.Font.Name, "Arial");
    EXPECT_EQ(t.Font.Size, 10);
    EXPECT_EQ(t.Font.Style, fsBold);
    EXPECT_EQ(t.Font.Color, 0x0000FF);
    EXPECT_EQ(Main->TextAreas[1]->ID, 3u);
    // The last pixel of the 30 x 12 area shows that an opaque background is filled right to its
    // corner.
    EXPECT_EQ(Main->TextAreas[1]->Background.Pixel(29, 11), Color32(0, 255, 0));
    EXPECT_EQ(Main->TextAreas[2]->Background.Pixel(0, 0), Color32FromColor(clBtnFace));
    // The background holds the resolved colour, while BrushColor keeps the system colour value as
    // the project gave it.
    EXPECT_EQ(Main->TextAreas[2]->BrushColor, TColor(0x8000000F));

    // Every skin application rebuilds them.
    Layout().ApplySkin(1);
    ASSERT_EQ(Main->TextAreas.size(), 1u);
    EXPECT_EQ(Main->TextAreas[0]->ID, 2u);
}

TEST_F(LayoutMain, BannerStripShowsRotatesAndRunsItsBanners) {
    TBanner& first = AddBanner(60, 30, Color32(200, 0, 0), "example.org/\x80", 17);
    AddBanner(40, 50, Color32(0, 200, 0), "", 0);
    TBanner& broken = AddBanner(10, 10, 0, "", 0);
    broken.Data().Clear();
    // These three bytes replace a valid picture after its size was computed, so the failure
    // appears only when the banner is decoded.
    const uint8_t junk[] = {1, 2, 3};
    broken.Data().Write(junk, sizeof junk);
    P().WindowMode = 0;
    Layout().ApplyLayout(P(), 0);

    EXPECT_TRUE(Main->pnlBanner->isVisibleTo(Main.get()));
    // The strip shows its three banners one at a time in a single image, driven by a single
    // switcher.
    ASSERT_EQ(Main->BannerImages.size(), 1u);
    ASSERT_EQ(Main->BannerSwitchers->Count(), 1);
    ASSERT_NE(Main->BannerContainer, nullptr);
    EXPECT_EQ(Main->BannerContainer->Count(), 3);
    TBannerImage* image = BannerImage(0);
    EXPECT_EQ(image->parentWidget(), Main->pnlBanner);
    EXPECT_EQ(image->size(), QSize(60, 30));
    // The strip's height follows its tallest banner; the image is centred.
    EXPECT_EQ(Main->pnlBanner->height(), 54);
    EXPECT_EQ(image->pos(), QPoint((Main->pnlBanner->width() - 60) / 2, (54 - 30) / 2));
    // The byte 0x80 is the euro sign in Windows-1252, which is U+20AC; read as Latin-1 or UTF-8 it
    // would not give this character.
    EXPECT_EQ(image->toolTip(), QString("Visit example.org/") + QChar(0x20AC)); // shown as Windows-1252
    EXPECT_EQ(image->cursor().shape(), Qt::PointingHandCursor);
    Click(image, {3, 3});
    ASSERT_EQ(Executed.size(), 1u);
    EXPECT_EQ(Executed[0].Command, 17);
    EXPECT_EQ(Executed[0].Sender, static_cast<void*>(image));
    // The click also stores the image in the banner's own script as its sender, besides passing it
    // to the executor.
    EXPECT_EQ(first.Script().ActualSender, image);

    // The next banner: no address, no hint; script ID 0, the default cursor.
    Main->BannerSwitchers->Items(0)->Next();
    EXPECT_EQ(image->size(), QSize(40, 50));
    EXPECT_EQ(image->Picture.Pixel(0, 0), Color32(0, 200, 0));
    EXPECT_TRUE(image->toolTip().isEmpty());
    EXPECT_EQ(image->cursor().shape(), Qt::ArrowCursor);
    // One that cannot be decoded keeps the picture.
    Main->BannerSwitchers->Items(0)->Next();
    EXPECT_EQ(image->Picture.Pixel(0, 0), Color32(0, 200, 0));
}

TEST_F(LayoutMain, SkinBannersStandAtTheirContainersPlaces) {
    P().WindowMode = 19;
    AddSkin(3);
    TBanner& a = AddBanner(20, 10, Color32(1, 100, 1), "", 11);
    TBanner& b = AddBanner(20, 10, Color32(100, 1, 1), "", 0);
    // A container holds a pointer to the banner, which stays owned by the project, so one banner
    // can stand in several containers.
    auto container = [&](uint32_t skinID, int left, int top, TBanner& banner) {
        TBannerContainer& c = P().BannerContainers->Add();
        c.SkinID = skinID;
        c.Left = left;
        c.Top = top;
        c.Add(&banner);
    };
    container(3, 30, 40, a);
    container(9, 1, 1, a); // another skin's
    container(3, 100, 60, b);
    Layout().ApplyLayout(P(), 0);

    EXPECT_FALSE(Main->pnlBanner->isVisibleTo(Main.get()));
    EXPECT_EQ(Main->BannerContainer, nullptr);
    // Three containers exist but the one for skin 9 is left out, though it shares its banner with
    // the first. Here each remaining container has its own image and switcher, unlike the strip.
    ASSERT_EQ(Main->BannerImages.size(), 2u);
    ASSERT_EQ(Main->BannerSwitchers->Count(), 2);
    EXPECT_EQ(BannerImage(0)->parentWidget(), Main->ImageBack);
    EXPECT_EQ(BannerImage(0)->geometry(), QRect(30, 40, 20, 10));
    EXPECT_EQ(BannerImage(1)->geometry(), QRect(100, 60, 20, 10));
    EXPECT_EQ(BannerImage(0)->cursor().shape(), Qt::PointingHandCursor);
    Click(BannerImage(0), {1, 1});
    ASSERT_EQ(Executed.size(), 1u);
    EXPECT_EQ(Executed[0].Command, 11);

    // A project without banners: strip hidden, everything cleared.
    P().BannerContainers->Clear();
    P().Banners->Clear();
    QPointer<QWidget> old(BannerImage(0));
    Layout().SetUpBanners(P(), 3);
    EXPECT_TRUE(Main->BannerImages.empty());
    EXPECT_EQ(Main->BannerSwitchers->Count(), 0);
    // The old image is released through a deferred deletion, so it has to be sent before the
    // pointer can be seen to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

TEST_F(LayoutMain, WindowFollowsTheMouseDraggedOnItsBackground) {
    Main->move(100, 100);
    // Stores the point where the background was grabbed; the window is later placed so that this
    // point stays under the cursor.
    Layout().ImageBackMouseDown(15, 25);
    EXPECT_EQ(Main->DragOrigin, (TPoint{15, 25}));
    QCursor::setPos(400, 300);
    if (QCursor::pos() != QPoint(400, 300)) GTEST_SKIP() << "the platform cannot place the cursor";
    Layout().ImageBackMouseMove(0); // no button held
    EXPECT_EQ(Main->pos(), QPoint(100, 100));
    Layout().ImageBackMouseMove(ssLeft);
    // The cursor at (400, 300) less the grabbed point (15, 25) gives (385, 275).
    EXPECT_EQ(Main->pos(), QPoint(385, 275));
    // An x of -1 stands for no drag in progress, so the window stays put although the left button
    // is held and the cursor has moved on.
    Main->DragOrigin = TPoint{-1, 0};
    QCursor::setPos(500, 300);
    Layout().ImageBackMouseMove(ssLeft);
    EXPECT_EQ(Main->pos(), QPoint(385, 275));
}

} // namespace
