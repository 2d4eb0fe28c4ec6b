/*
 * Drives the paint box, the graphic engine that holds one and the text renderer through real Qt
 * widgets and events, then reads back pixels, geometry and a log of handler calls. The fixture
 * puts a 60 x 40 box into a shown 100 x 80 window; the engine and text tests set up their own
 * objects. Input events are sent straight to the box's widget, while repaints and window resizes
 * take effect once the event loop has run, hence the processEvents calls before the checks. The Qt
 * application must exist before a widget is made or text is measured.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeGui.h"
#include "gui/uQXGraphicEngine.h"
#include "shell/QXPaintBox.h"
#include "shell/QtTestSupport.h"
#include "shell/QtTextRenderer.h"

namespace {

class PaintBox : public ::testing::Test {
protected:
    // Showing the window queues layout and paint events; running them here lets a test start from
    // a settled window.
    void SetUp() override {
        EnsureQtApplication();
        Window = std::make_unique<QWidget>();
        Window->resize(100, 80);
        Box = std::make_unique<QXPaintBox>(Window.get());
        Box->SetSize(60, 40);
        Window->show();
        QCoreApplication::processEvents();
    }
    // The box's widget is a child of the window, so the window would delete it if it went first.
    // Releasing the box first keeps the order of ownership plain.
    void TearDown() override {
        Box.reset();
        Window.reset();
    }
    std::unique_ptr<QWidget> Window;
    std::unique_ptr<QXPaintBox> Box;
};

// Collects the regions the widget is asked to paint.
class PaintSpy : public QObject {
public:
    std::vector<QRegion> Regions;
    // Returning false passes the event on, so the widget still paints while it is being watched.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) Regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

TEST_F(PaintBox, ShowsTheBufferColoursWhateverTheirAlpha) {
    TBitmap32& buffer = Box->Buffer();
    ASSERT_EQ(buffer.Width(), 60);
    ASSERT_EQ(buffer.Height(), 40);
    buffer.Clear(Color32(10, 20, 30));
    // Red with alpha 0 would vanish if the widget blended the buffer over its background. It has
    // to show as full red, and the blue at alpha 100 as full blue.
    buffer.SetPixel(5, 6, Color32(255, 0, 0, 0));
    buffer.SetPixel(59, 39, Color32(0, 0, 255, 100));
    const QImage shot = Box->Widget()->grab().toImage();
    // The mask drops the alpha byte of the grabbed pixel; 10, 20, 30 is 0x0A, 0x14, 0x1E.
    EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, 0x0A141Eu);
    EXPECT_EQ(shot.pixel(5, 6) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shot.pixel(59, 39) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(PaintBox, RepaintsOnlyTheAreaItIsTold) {
    PaintSpy spy;
    Box->Widget()->installEventFilter(&spy);
    // Paints still pending from the setup are run and forgotten first, since Qt could otherwise
    // merge them with the area invalidated below.
    QCoreApplication::processEvents();
    spy.Regions.clear();
    Box->Invalidate(TRect{3, 4, 13, 9});
    QCoreApplication::processEvents();
    ASSERT_FALSE(spy.Regions.empty());
    // TRect holds edges with right and bottom exclusive, QRect a size: 13 - 3 = 10 wide and 9 - 4
    // = 5 high.
    EXPECT_EQ(spy.Regions.back().boundingRect(), QRect(3, 4, 10, 5));
    Box->Widget()->removeEventFilter(&spy);
}

TEST_F(PaintBox, SizeAlignAndPosition) {
    EXPECT_EQ(Box->Width(), 60);
    EXPECT_EQ(Box->Widget()->size(), QSize(60, 40));
    Box->SetPosition(7, 9);
    EXPECT_EQ(Box->Left(), 7);
    EXPECT_EQ(Box->Top(), 9);
    // Client alignment overrides the position set above and fills the window, and the later resize
    // to 120 x 90 is followed as well.
    Box->SetAlign(TAlign::alClient);
    EXPECT_EQ(Box->Widget()->geometry(), QRect(0, 0, 100, 80));
    EXPECT_EQ(Box->Buffer().Width(), 100) << "the buffer follows the control";
    Window->resize(120, 90);
    QCoreApplication::processEvents();
    EXPECT_EQ(Box->Width(), 120);
    EXPECT_EQ(Box->Buffer().Height(), 90);
    // Without alignment the box keeps its last size, so it stays 120 wide in a window of 50.
    Box->SetAlign(TAlign::alNone);
    Window->resize(50, 50);
    QCoreApplication::processEvents();
    EXPECT_EQ(Box->Width(), 120);
    Box->SetClientWidth(30);
    EXPECT_EQ(Box->ClientWidth(), 30);
    EXPECT_EQ(Box->Buffer().Width(), 30);
}

TEST_F(PaintBox, ForwardsMouseAndKeysThroughItsEventSlots) {
    std::vector<std::string> log;
    TControlEvents& ev = Box->Events();
    auto point = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
    ev.OnMouseDown = [&](TMouseButton b, TShiftState s, int x, int y) {
        log.push_back("down " + std::to_string(int(b)) + " " + std::to_string(s) + " " + point(x, y));
    };
    ev.OnMouseUp = [&](TMouseButton b, TShiftState s, int x, int y) {
        log.push_back("up " + std::to_string(int(b)) + " " + std::to_string(s) + " " + point(x, y));
    };
    ev.OnMouseMove = [&](TShiftState s, int x, int y) {
        log.push_back("move " + std::to_string(s) + " " + point(x, y));
    };
    ev.OnKeyDown = [&](uint16_t& key, TShiftState s) {
        log.push_back("keydown " + std::to_string(key) + " " + std::to_string(s));
    };
    // char may be signed, in which case the byte 128 would be logged as -128; going through
    // unsigned char keeps it positive.
    ev.OnKeyPress = [&](char& c) {
        log.push_back("press " + std::to_string(int(static_cast<unsigned char>(c))));
    };
    ev.OnKeyUp = [&](uint16_t& key, TShiftState) { log.push_back("keyup " + std::to_string(key)); };

    QWidget* w = Box->Widget();
    // Qt passes the button that caused the event first and the buttons held second. The shift
    // state is made from the held ones and the modifiers, here Ctrl and left.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), w->mapToGlobal(QPointF(5, 6)), Qt::LeftButton,
                      Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(w, &press);
    // A move has no causing button; the right button held during it is what shows up as ssRight.
    QMouseEvent move(QEvent::MouseMove, QPointF(8, 9), w->mapToGlobal(QPointF(8, 9)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    // The released middle button is no longer among those held, so it appears as button number 2
    // but not in the shift state, which has Shift and Alt alone.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(8, 9), w->mapToGlobal(QPointF(8, 9)),
                        Qt::MiddleButton, Qt::NoButton, Qt::ShiftModifier | Qt::AltModifier);
    QCoreApplication::sendEvent(w, &release);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    QCoreApplication::sendEvent(w, &esc);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
    QCoreApplication::sendEvent(w, &a);
    // An unknown key gives no keydown entry, but its text still arrives as a key press: U+20AC is
    // byte 0x80, or 128, in Windows-1252.
    QKeyEvent euro(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x20AC)));
    QCoreApplication::sendEvent(w, &euro);
    // The entry is 68, the code of the D key, and not 100, the code of the text "d". A release
    // adds no press entry.
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier, "d");
    QCoreApplication::sendEvent(w, &up);

    const std::vector<std::string> expected = {
        "down 0 " + std::to_string(ssCtrl | ssLeft) + " 5,6",
        "move " + std::to_string(ssRight) + " 8,9",
        "up 2 " + std::to_string(ssShift | ssAlt) + " 8,9",
        "keydown 27 0",
        "press 27",
        "keydown 65 " + std::to_string(ssShift),
        "press 65",
        "press 128", // the euro sign in the game's code page
        "keyup 68",
    };
    EXPECT_EQ(log, expected);

    // A failing handler does not unwind through Qt.
    ev.OnMouseMove = [](TShiftState, int, int) { throw std::runtime_error("handler failed"); };
    // What the failure writes to stderr is kept out of the test output and dropped unread; the
    // check is that no exception gets out of sendEvent.
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(QCoreApplication::sendEvent(w, &move));
    testing::internal::GetCapturedStderr();
}

TEST_F(PaintBox, ARightClickAloneOpensNoPopupMenu) {
    // what is drawn on the surface decides (the board opens it on empty board)
    TFakePopupMenu menu;
    Box->SetPopupMenu(&menu);
    QWidget* w = Box->Widget();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(3, 4), w->mapToGlobal(QPoint(3, 4)));
    QCoreApplication::sendEvent(w, &click);
    EXPECT_TRUE(menu.Shown.empty());
    // Qt offers an ignored context menu event to the parent widget, so the box has to accept it
    // even though it shows nothing.
    EXPECT_TRUE(click.isAccepted());
}

TEST_F(PaintBox, CursorNumbersBecomeQtCursors) {
    // The box keeps the number for Cursor() and gives the widget the matching Qt shape: -21 is the
    // pointing hand, 0 the arrow.
    Box->SetCursor(-21);
    EXPECT_EQ(Box->Cursor(), -21);
    EXPECT_EQ(Box->Widget()->cursor().shape(), Qt::PointingHandCursor);
    Box->SetCursor(0);
    EXPECT_EQ(Box->Widget()->cursor().shape(), Qt::ArrowCursor);
}

TEST(PaintBoxEngine, TheEngineOwnsItsPaintBoxAndSurvivesItsWindow) {
    EnsureQtApplication();
    auto window = std::make_unique<QWidget>();
    QXPaintBoxParent parent(window.get());
    TQXCustomGraphicEngine& engine = GraphicEngine();
    engine.Attach(parent);
    ASSERT_NE(engine.Control(), nullptr);
    auto* box = dynamic_cast<QXPaintBox*>(engine.Control());
    ASSERT_NE(box, nullptr);
    // A QPointer turns null when its widget is deleted, which is how the checks below see what
    // Detach frees.
    QPointer<QWidget> widget = box->Widget();
    EXPECT_EQ(widget->parentWidget(), window.get());
    engine.SetSize(64, 32);
    EXPECT_EQ(widget->size(), QSize(64, 32));
    EXPECT_EQ(engine.Buffer().Width(), 64);
    EXPECT_EQ(engine.Buffer().Pixel(0, 0), Color32FromColor(clAppWorkSpace));
    engine.Detach();
    EXPECT_TRUE(widget.isNull()) << "Detach frees the paint box";

    // A window that goes first takes the widget with it; the engine goes on.
    engine.Attach(parent);
    engine.SetSize(10, 10);
    // Deleting the window deletes the child widget while the engine is still attached. Drawing and
    // the update pair must then work without a widget, and Detach must not free it a second time.
    window.reset();
    engine.DrawFrame(TRect{0, 0, 5, 5}, clRed, 255);
    engine.BeginUpdate();
    engine.EndUpdate();
    engine.Detach();
}

TEST(QtText, DrawsWithoutAntiAliasingInTheExactColour) {
    EnsureQtApplication();
    QtTextRenderer renderer;
    TFontSpec font;
    font.Color = 0x2040C0; // a colour value: blue 0x20, green 0x40, red 0xC0
    const TColor32 ink = Color32(0xC0, 0x40, 0x20);
    // The unusual alpha of 7 makes the comparison below also catch a background pixel whose alpha
    // was changed.
    const TColor32 paper = Color32(250, 250, 250, 7);
    TBitmap32 target(80, 24);
    target.Clear(paper);
    const TTextExtent extent = renderer.TextExtent("Preview", font);
    EXPECT_GT(extent.Width, 20);
    EXPECT_GT(extent.Height, 6);
    renderer.TextOut(target, 2, 3, "Preview", font);
    int inked = 0;
    for (int y = 0; y < target.Height(); ++y)
        for (int x = 0; x < target.Width(); ++x) {
            const TColor32 p = target.Pixel(x, y);
            // Smoothed glyph edges would mix the two colours, so a pixel that is neither ink nor
            // paper stops the test.
            ASSERT_TRUE(p == ink || p == paper)
                << "a mixed pixel at " << x << "," << y << ": " << std::hex << p;
            if (p == ink) {
                ++inked;
                EXPECT_GE(x, 2);
                EXPECT_GE(y, 3);
                // The extent covers columns 2 to Width + 1; the extra 1 allows ink one column
                // beyond it.
                EXPECT_LT(x, 2 + extent.Width + 1);
            }
        }
    // Without a minimum of ink, a renderer that draws nothing would pass the loop.
    EXPECT_GT(inked, 20);

    // Clipped at the edges; 8-bit text in the game's code page.
    renderer.TextOut(target, 70, 18, "W\xE9", font);
    renderer.TextOut(target, -5, -5, "W", font);
    EXPECT_GT(renderer.TextExtent("\xE9", font).Width, 0);
    EXPECT_EQ(QStringFromWindows1252("a\x80\xE9"), QString::fromUtf8("a\u20AC\u00E9"));
    std::string everyByte;
    // The counter is an int because an unsigned char could not reach 256. Zero is left out; the
    // bytes to which Windows-1252 assigns no character must survive the round trip too.
    for (int b = 1; b < 256; ++b)
        everyByte += char(b);
    EXPECT_EQ(Windows1252FromQString(QStringFromWindows1252(everyByte)), everyByte);
    // Neither character has a place in the code page. U+0083 must not slip through as byte 0x83,
    // which stands for another character there.
    EXPECT_EQ(Windows1252FromQString(QString::fromUtf8("\u4E2D\u0083")), "??");
    EXPECT_EQ(renderer.TextExtent("", font).Width, 0);
}

} // namespace
