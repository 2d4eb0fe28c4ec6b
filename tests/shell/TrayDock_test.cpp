// Trays in the real main window: keys 1 and 2 send the marked pieces to
// trays shown as docks beside the board, a removed tray's pieces come back
// onto the board, and a piece dragged off the board onto a dock goes into
// that tray in one step.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTest>

#include <filesystem>

#include "fakes/FakeDialogs.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TestTemplates.h"
#include "game/PhotoGame.h"
#include "gui/uQXGraphicEngine.h"
#include "platform/DataPaths.h"
#include "platform/PngWebpCodec.h"
#include "platform/Streams.h"
#include "shell/QXPaintBox.h"
#include "shell/QtServices.h"
#include "shell/QtTestSupport.h"
#include "shell/TrayDock.h"
#include "shell/frmMain.h"

namespace fs = std::filesystem;

// One real main window goes through the whole course, and each step builds on the state the last
// one left: two keys fill two trays, removing the first empties it, an undo fills it again, and a
// mouse drag then adds a board piece to the second. The board is read directly for what became of
// the pieces, and the window's dock list for what is shown.
TEST(TrayDocks, KeysSendMarkedPiecesToTraysAndRemovingATrayBringsThemBack) {
    EnsureQtApplication();
    const std::string look = FindDataFile(kPhotoLookName);
    if (look.empty()) GTEST_SKIP() << "the build has not written the photo look";
    const fs::path dir = FreshTestFolder("velmora-traydocks");
    TScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    const std::vector<uint8_t> png = EncodePng(FlowTestPicture(300, 200, 1));
    const std::string picture = (dir / "meadow.png").string();
    WriteFileAtomically(picture, png.data(), png.size());
    {
        // The locals of this block go in reverse order, so the window is destroyed before the
        // services and dialogs, and all of them before the folder is removed.
        TFakeDialogs dialogs;
        TQtServices services(dialogs);
        TStartOptions options("/proc/self/exe", {picture, "--pieces", "24", "--no-rotation"});
        options.Photo = TPhotoArguments{picture, 24, false, false, look};
        TfrmMain main(dialogs, std::move(options));
        RunFor(10);
        main.FormCreate();
        RunFor(10);
        TQXJigsawBoard* board = main.Game().GameApp ? main.Game().GameApp->Board() : nullptr;
        ASSERT_TRUE(board);
        ASSERT_TRUE(main.TrayDocks().empty());
        main.activateWindow();
        // Keys are sent only once the window is active, and a time-out ends the test here instead
        // of in puzzling failures further down.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

        board->Piece(0, 0).Marked = board->Piece(1, 0).Marked = true;
        QTest::keyClick(&main, Qt::Key_1);
        RunFor(20);
        // Only this piece is newly marked. The checks that the first two pieces are still in tray
        // 1 also show that key 2 did not take them along.
        board->Piece(3, 2).Marked = true;
        QTest::keyClick(&main, Qt::Key_2);
        RunFor(20);
        EXPECT_EQ(board->Piece(0, 0).Tray, 1);
        EXPECT_EQ(board->Piece(1, 0).Tray, 1);
        EXPECT_EQ(board->Piece(3, 2).Tray, 2);
        EXPECT_FALSE(board->Piece(3, 2).Visible);
        ASSERT_EQ(main.TrayDocks().size(), 2u);
        TTrayDock* first = main.TrayDocks()[0];
        EXPECT_EQ(first->Tray(), 1);
        EXPECT_EQ(first->windowTitle().toStdString(), "Tray 1");
        EXPECT_EQ(main.dockWidgetArea(first), Qt::RightDockWidgetArea);
        EXPECT_TRUE(first->isVisible());

        first->Remove();
        RunFor(20);
        // The dock list is read afresh, and the pointer to the first dock is not used again after
        // its removal.
        ASSERT_EQ(main.TrayDocks().size(), 1u);
        EXPECT_EQ(main.TrayDocks()[0]->Tray(), 2);
        for (int c : {0, 1}) {
            const TPiece& p = board->Piece(c, 0);
            EXPECT_EQ(p.Tray, 0);
            EXPECT_TRUE(p.Visible);
            // near the view's centre
            EXPECT_LT(std::abs(p.X - board->View().CentreX), 3 * board->CellWidth);
            EXPECT_LT(std::abs(p.Y - board->View().CentreY), 3 * board->CellHeight);
        }
        // taken back in one step, the dock with it
        QTest::keyClick(&main, Qt::Key_Z, Qt::ControlModifier);
        RunFor(20);
        EXPECT_EQ(board->Piece(0, 0).Tray, 1);
        EXPECT_EQ(main.TrayDocks().size(), 2u);

        // a loose piece on the board dragged with the mouse and let go over
        // tray 2's dock
        auto* box = dynamic_cast<QXPaintBox*>(GraphicEngine().Control());
        // The cast gives null when the engine draws on another kind of control, and the test then
        // stops before using it.
        ASSERT_TRUE(box && box->Widget());
        QWidget* widget = box->Widget();
        TPiece* piece = nullptr;
        QPoint from;
        for (int r = 0; r < board->RowCount() && !piece; ++r)
            for (int c = 0; c < board->ColCount() && !piece; ++c) {
                TPiece& p = board->Piece(c, r);
                const int w = p.ImageWidth(p.Rotation), h = p.ImageHeight(p.Rotation);
                // A piece will do only if it is on the board and the hit test at the middle of its
                // image finds that very piece, not one lying over it. Otherwise the press would
                // pick up something else.
                if (p.Tray != 0 || board->HitTest(p.X + w / 2, p.Y + h / 2) != &p) continue;
                double x, y;
                board->BoardToClient(p.X + w / 2.0, p.Y + h / 2.0, x, y);
                // BoardToClient counts from the board's corner, while the mouse events go to the
                // widget, so the board's offset is added.
                from = QPoint(int(x) + board->Left(), int(y) + board->Top());
                // Both loops end as soon as piece is set, so from keeps the point that belongs to
                // it.
                if (widget->rect().contains(from)) piece = &p;
            }
        ASSERT_TRUE(piece);
        const TPieceState before{piece->X, piece->Y, piece->Rotation, piece->Joined, 0};
        const size_t steps = board->History().UndoCount();
        TTrayDock* second = nullptr;
        for (TTrayDock* dock : main.TrayDocks())
            if (dock->Tray() == 2) second = dock;
        ASSERT_TRUE(second);
        // The dock is another widget, so its centre goes through global coordinates into those of
        // the paint box. It must lie outside the box, or the drop would land on the board.
        const QPoint over = widget->mapFromGlobal(second->mapToGlobal(second->rect().center()));
        ASSERT_FALSE(widget->rect().contains(over));
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        // A short move of 10 pixels (8 across, 6 down) comes before the jump to the dock, and all
        // the events go to the widget that got the press.
        QTest::mouseMove(widget, from + QPoint(8, 6));
        QTest::mouseMove(widget, over);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, over);
        RunFor(20);
        EXPECT_EQ(board->SelectedCount(), 0);
        EXPECT_EQ(piece->Tray, 2);
        // Exactly one more undo entry: lifting the piece and putting it in the tray count
        // together, so the single Ctrl+Z below must restore position, rotation and tray.
        EXPECT_EQ(board->History().UndoCount(), steps + 1);
        QTest::keyClick(&main, Qt::Key_Z, Qt::ControlModifier);
        RunFor(20);
        // The extra parentheses keep the macro from splitting its argument at the commas inside
        // the braces.
        EXPECT_EQ((TPieceState{piece->X, piece->Y, piece->Rotation, piece->Joined, piece->Tray}), before);
        main.Release();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
