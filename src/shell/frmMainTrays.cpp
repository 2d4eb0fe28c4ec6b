// The main window's trays: a dock per tray of the photo puzzle in play, kept
// in step with the puzzle after every change, and the moves between them
// and the board.
#include <QInputDialog>
#include <QMetaObject>
#include <QMouseEvent>
#include <algorithm>

#include "game/PhotoGame.h"
#include "gui/uQXGraphicEngine.h"
#include "jigsaw/PieceTrays.h"
#include "jigsaw/uQXJigsawBoard.h"
#include "shell/QXPaintBox.h"
#include "shell/TrayDock.h"
#include "shell/frmMain.h"

namespace {

// Watches the board's releases of the left button: a carried piece let go
// over a tray's dock goes into that tray once the board has dropped it.
class TTrayDropFilter : public QObject {
public:
    explicit TTrayDropFilter(std::function<void(QPoint)> Released) : FReleased(std::move(Released)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
            FReleased(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void(QPoint)> FReleased;
};

} // namespace

void TfrmMain::SetUpTrayHost() {
    FTrayHost = std::make_unique<TTrayDockHost>();
    auto photo = [this]() -> TPhotoGame* { return FGame->Photo() ? FGame->Photo()->Game() : nullptr; };
    auto board = [this]() -> TQXCustomJigsawBoard* {
        return FGame->GameApp ? FGame->GameApp->Board() : nullptr;
    };
    FTrayHost->Board = board;
    FTrayHost->Pack = [=](uint8_t Tray) {
        if (TPhotoGame* game = photo(); game && board()) game->Trays.Pack(*board(), Tray);
    };
    FTrayHost->Remove = [this](uint8_t Tray) {
        if (FGame->Photo()) FGame->Photo()->RemoveTray(Tray);
    };
    FTrayHost->Rename = [=, this](uint8_t Tray) {
        TPhotoGame* game = photo();
        const TTray* tray = game ? game->Trays.Find(Tray) : nullptr;
        if (!tray) return;
        bool ok = false;
        const QString name = QInputDialog::getText(this, "Rename the tray", "Name:", QLineEdit::Normal,
                                                   QString::fromStdString(tray->Name), &ok);
        // the game may have gone while the question was open
        game = photo();
        if (ok && game && game->Trays.Rename(Tray, name.toStdString())) FGame->Photo()->TraysEdited();
    };
    FTrayHost->DroppedOut = [=, this](uint8_t Tray, int32_t Cell, QPoint Global) {
        TPhotoGame* game = photo();
        TQXCustomJigsawBoard* b = board();
        auto* box = dynamic_cast<QXPaintBox*>(GraphicEngine().Control());
        QWidget* widget = box ? box->Widget() : nullptr;
        if (!game || !b || !widget) return;
        if (TTrayDock* dock = TrayDockAt(Global); dock && dock->Tray() != Tray) {
            // from tray to tray: by way of the board, one step each
            return;
        }
        const QPoint local = widget->mapFromGlobal(Global);
        if (!widget->rect().contains(local)) return;
        const TPoint at = b->ClientToBoard(TPoint{local.x() - b->Left(), local.y() - b->Top()});
        game->Trays.TakeOut(*b, Cell, at);
    };
    FTrayDropFilter = std::make_unique<TTrayDropFilter>([=, this](QPoint Global) {
        TQXCustomJigsawBoard* b = board();
        TTrayDock* dock = TrayDockAt(Global);
        if (!b || !dock || b->SelectedCount() == 0 || b->LastPickedCol() < 0) return;
        const int32_t cell = b->LastPickedRow() * b->ColCount() + b->LastPickedCol();
        const uint8_t tray = dock->Tray();
        // Over a dock the release lies outside the board, where the drawn
        // controls pass it to nobody. What is carried goes back to where it
        // was picked up (not dropped where the pointer left the board, which
        // would grow the board and move what lay there), and from there into
        // the tray: one step, which an undo takes back to that place.
        if (!b->PutBack()) return;
        QMetaObject::invokeMethod(
            this,
            [=] {
                TPhotoGame* game = photo();
                if (game && board() == b) game->Trays.SendItem(*b, cell, tray);
            },
            Qt::QueuedConnection);
    });
}

TTrayDock* TfrmMain::TrayDockAt(QPoint Global) const {
    for (TTrayDock* dock : FTrayDocks)
        if (dock->isVisible() && dock->rect().contains(dock->mapFromGlobal(Global))) return dock;
    return nullptr;
}

void TfrmMain::TraysChanged() {
    if (!FTrayHost) SetUpTrayHost();
    TPhotoGame* game = FGame->Photo() ? FGame->Photo()->Game() : nullptr;
    const std::vector<TTray> none;
    const std::vector<TTray>& trays = game ? game->Trays.Trays() : none;
    // docks of trays that went
    for (auto it = FTrayDocks.begin(); it != FTrayDocks.end();) {
        const uint8_t id = (*it)->Tray();
        if (std::none_of(trays.begin(), trays.end(), [id](const TTray& t) { return t.Id == id; })) {
            removeDockWidget(*it);
            (*it)->deleteLater();
            it = FTrayDocks.erase(it);
        } else {
            ++it;
        }
    }
    for (const TTray& t : trays) {
        auto it = std::find_if(FTrayDocks.begin(), FTrayDocks.end(),
                               [&](const TTrayDock* d) { return d->Tray() == t.Id; });
        TTrayDock* dock = it == FTrayDocks.end() ? nullptr : *it;
        if (!dock) {
            dock = new TTrayDock(t.Id, *FTrayHost, this);
            addDockWidget(Qt::RightDockWidgetArea, dock);
            FTrayDocks.push_back(dock);
        }
        dock->SetName(QString::fromStdString(t.Name));
        dock->View().PiecesChanged();
    }
    if (auto* box = dynamic_cast<QXPaintBox*>(GraphicEngine().Control()); box && box->Widget())
        box->Widget()->installEventFilter(FTrayDropFilter.get());
}
