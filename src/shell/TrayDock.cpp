/*
 * Shows one tray of puzzle pieces in a dock and turns mouse actions into calls on the host. The
 * view asks the host for the board whenever it needs it, and maps between tray and widget
 * coordinates with a zoom and an offset that painting, scrolling and hit testing share. Dropping a
 * piece outside the view, packing, renaming and removing are only reported: the host's callbacks
 * do the work, and the host object must outlive the docks and views that refer to it.
 */
#include "shell/TrayDock.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "jigsaw/PieceTrays.h"
#include "jigsaw/ScaledPieceImages.h"
#include "jigsaw/uQXJigsawBoard.h"

namespace {
// Room around the pieces inside the view, in widget pixels.
constexpr int kMargin = 6;
const QColor kTrayColour(0x46, 0x4c, 0x53);
} // namespace

// ---------------------------------------------------------------- the view

TTrayView::TTrayView(uint8_t Tray, TTrayDockHost& Host, QWidget* Parent)
    : QWidget(Parent), FTray(Tray), FHost(Host), FImages(std::make_unique<TScaledPieceImages>()) {
    setMinimumSize(120, 90);
    // Without tracking, move events arrive only while a button is held, which mouseMoveEvent
    // relies on.
    setMouseTracking(false);
    setAccessibleName("Tray pieces");
    setAccessibleDescription(
        "Drag a piece onto the board to take it out; the wheel scrolls, Ctrl+wheel zooms");
}

TTrayView::~TTrayView() = default;

QSize TTrayView::sizeHint() const {
    return QSize(240, 200);
}

void TTrayView::PiecesChanged() {
    // The pieces' bounds may have shrunk, which would leave the old offset past their end.
    ClampOffset();
    update();
}

double TTrayView::Zoom() const {
    // A positive FZoom was chosen with the wheel; otherwise the zoom is worked out on each call
    // and so follows the widget's width and the pieces' bounds.
    if (FZoom > 0) return FZoom;
    TQXCustomJigsawBoard* board = FHost.Board ? FHost.Board() : nullptr;
    const TRect bounds = board ? TPieceTrays::Bounds(*board, FTray) : TRect{};
    if (bounds.IsEmpty()) return 0.25;
    // fit the width (the tray is laid out narrow); taller trays scroll
    const double w = std::max(1, width() - 2 * kMargin);
    // A view 240 wide has 228 pixels between its margins; with pieces reaching to 906 the zoom is
    // 228 / 912 = 0.25. The upper limit of 1 keeps a few pieces from being enlarged to fill the
    // width.
    return std::clamp(w / (bounds.Right + kMargin), 1.0 / 32, 1.0);
}

QPointF TTrayView::ToTray(QPointF Widget) const {
    // The inverse of the mapping in paintEvent; the two must change together. At zoom 0.5 with
    // offset 100, widget x 56 is tray x (56 - 6) / 0.5 + 100 = 200.
    const double z = Zoom();
    return QPointF((Widget.x() - kMargin) / z + FOffset.x(), (Widget.y() - kMargin) / z + FOffset.y());
}

void TTrayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kTrayColour);
    TQXCustomJigsawBoard* board = FHost.Board ? FHost.Board() : nullptr;
    if (!board || board->PieceCount() == 0) return;
    const double z = Zoom();
    const int level = TScaledPieceImages::LevelFor(z);
    // What is left to scale after the image's own reduction by 2 to the power of level: zoom 0.25
    // at level 2 leaves exactly 1, and the image is then drawn without smoothing.
    const double scale = z * double(1 << level);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale != 1);
    FImages->BeginFrame();
    const TZPos& order = board->ZOrder();
    const QRectF shown = rect();
    // the back of the stacking order first
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        // the const accessor first: the mutable one marks the board's indexes stale, so it is
        // taken only for the pieces this tray shows
        if (std::as_const(*board).Piece(it->Col, it->Row).Tray != FTray) continue;
        TPiece& p = board->Piece(it->Col, it->Row);
        const QRectF to((p.X - FOffset.x()) * z + kMargin, (p.Y - FOffset.y()) * z + kMargin,
                        p.ImageWidth(p.Rotation) * z, p.ImageHeight(p.Rotation) * z);
        // Pieces out of view are skipped before any image is prepared for them.
        if (!to.intersects(shown)) continue;
        board->EnsurePieceImage(p, p.Rotation);
        const TScaledImage& image =
            FImages->Image(p, it->Row * board->ColCount() + it->Col, p.Rotation, level);
        const TBitmap32& b = image.Bitmap;
        if (b.Empty()) continue;
        // Only a view of the cached bitmap's pixels, used up by the draw call that follows.
        const QImage q(reinterpret_cast<const uchar*>(b.Bits()), b.Width(), b.Height(), b.Width() * 4,
                       QImage::Format_ARGB32);
        painter.drawImage(QRectF(to.topLeft(), QSizeF(b.Width() * scale, b.Height() * scale)), q);
    }
}

void TTrayView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 units for one notch of a usual wheel; finer devices give fractions of a step,
    // which work here too.
    const double z = Zoom(), steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    event->accept();
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // the wheel scrolls, Ctrl+wheel zooms
        FOffset.setY(FOffset.y() - steps * 48 / z);
        ClampOffset();
        update();
        return;
    }
    // The point under the pointer must be taken before FZoom changes, because ToTray uses the
    // current zoom.
    const QPointF at = event->position(), under = ToTray(at);
    // From here on FZoom is above 0, so fitting to the width ends for this view. The wheel may
    // enlarge up to 2, while fitting stops at 1.
    FZoom = std::clamp(z * std::pow(kZoomStep, steps), 1.0 / 32, 2.0);
    // the tray point under the pointer stays there
    FOffset = QPointF(under.x() - (at.x() - kMargin) / FZoom, under.y() - (at.y() - kMargin) / FZoom);
    ClampOffset();
    update();
}

void TTrayView::ClampOffset() {
    TQXCustomJigsawBoard* board = FHost.Board ? FHost.Board() : nullptr;
    const TRect bounds = board ? TPieceTrays::Bounds(*board, FTray) : TRect{};
    const double z = Zoom();
    // The largest offset brings the end of the pieces, plus a margin, to the widget's edge. With
    // Bottom 500, height 206 and zoom 0.5 it is 506 - 200 / 0.5 = 106. When everything fits, the
    // limit is 0 and the offset returns to the origin.
    const double maxX = std::max(0.0, bounds.Right + kMargin - (width() - kMargin) / z),
                 maxY = std::max(0.0, bounds.Bottom + kMargin - (height() - kMargin) / z);
    FOffset = QPointF(std::clamp(FOffset.x(), 0.0, maxX), std::clamp(FOffset.y(), 0.0, maxY));
}

void TTrayView::mousePressEvent(QMouseEvent* event) {
    TQXCustomJigsawBoard* board = FHost.Board ? FHost.Board() : nullptr;
    FPress = event->pos();
    // The drag is measured from this starting offset, so mouseMoveEvent needs no running sum.
    FPressOffset = FOffset;
    FCarried = -1;
    FPanning = false;
    if (!board) return;
    if (event->button() == Qt::LeftButton) {
        const QPointF t = ToTray(event->position());
        // Floor, not a cast, so that points just left of or above the origin become -1 and not 0.
        FCarried =
            TPieceTrays::HitTest(*board, FTray, int32_t(std::floor(t.x())), int32_t(std::floor(t.y())));
        if (FCarried >= 0) setCursor(Qt::ClosedHandCursor);
    }
    // Pressing the empty tray pans, and so does any button other than the left, even over a piece.
    if (FCarried < 0) FPanning = true;
}

void TTrayView::mouseMoveEvent(QMouseEvent* event) {
    // A carried piece is not moved in the view; only the cursor shows the drag until the release.
    if (!FPanning) return;
    const double z = Zoom();
    const QPoint d = event->pos() - FPress;
    // The offset moves against the pointer so that the picture follows it: 10 pixels to the right
    // at zoom 0.5 take 20 off x.
    FOffset = QPointF(FPressOffset.x() - d.x() / z, FPressOffset.y() - d.y() / z);
    ClampOffset();
    update();
}

void TTrayView::mouseReleaseEvent(QMouseEvent* event) {
    unsetCursor();
    // The cell is copied and the drag state cleared before the host is called, so the callback
    // finds the view idle. Qt sends the release to the widget that was pressed, even when the
    // pointer is outside it; a release inside the tray changes nothing.
    const int32_t cell = FCarried;
    FCarried = -1;
    FPanning = false;
    // dropped outside the tray: the window decides where it lands
    if (cell >= 0 && !rect().contains(event->pos()) && FHost.DroppedOut)
        FHost.DroppedOut(FTray, cell, event->globalPosition().toPoint());
}

// ---------------------------------------------------------------- the dock

TTrayDock::TTrayDock(uint8_t Tray, TTrayDockHost& Host, QWidget* Parent)
    : QDockWidget(Parent), FTray(Tray), FHost(Host) {
    // QMainWindow saves and restores dock positions by object name, so the name has to be unique
    // and stay the same for a tray.
    setObjectName(QString("tray%1").arg(Tray));
    // The closable feature is left out: a dock can be moved or floated, and removal goes through
    // the menu.
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    FTitle = new QWidget(this);
    auto* row = new QHBoxLayout(FTitle);
    row->setContentsMargins(4, 2, 2, 2);
    row->setSpacing(2);
    FCollapse = new QToolButton(FTitle);
    FCollapse->setAutoRaise(true);
    FCollapse->setArrowType(Qt::DownArrow);
    FCollapse->setAccessibleName("Collapse the tray");
    FCollapse->setToolTip("Collapse or open the tray");
    connect(FCollapse, &QToolButton::clicked, this, [this] { SetCollapsed(!Collapsed()); });
    FName = new QLabel(FTitle);
    FName->setAccessibleName("Tray name");
    FName->setToolTip("Double-click to rename");
    // QLabel has no double-click signal, so eventFilter picks the event up.
    FName->installEventFilter(this);
    auto* menu = new QToolButton(FTitle);
    menu->setAutoRaise(true);
    menu->setText(QString::fromUtf8("\u2026"));
    menu->setAccessibleName("Tray menu");
    menu->setToolTip("Pack, rename or remove the tray");
    connect(menu, &QToolButton::clicked, this,
            [this, menu] { ShowMenu(menu->mapToGlobal(QPoint(0, menu->height()))); });
    row->addWidget(FCollapse);
    row->addWidget(FName, 1);
    row->addWidget(menu);
    setTitleBarWidget(FTitle);
    FView = new TTrayView(Tray, Host, this);
    setWidget(FView);
    // Must come last, because SetName writes to both the label and the view.
    SetName(QString("Tray %1").arg(Tray));
}

void TTrayDock::SetName(const QString& Name) {
    FName->setText(Name);
    setWindowTitle(Name);
    setAccessibleName(Name);
    FView->setAccessibleName(Name + " pieces");
}

void TTrayDock::SetCollapsed(bool Collapsed) {
    FView->setVisible(!Collapsed);
    FCollapse->setArrowType(Collapsed ? Qt::RightArrow : Qt::DownArrow);
}

bool TTrayDock::Collapsed() const {
    // isHidden reports only an explicit hide, so a tray in a window not yet shown does not count
    // as collapsed; isVisible would be false there.
    return FView->isHidden();
}

bool TTrayDock::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FName && Event->type() == QEvent::MouseButtonDblClick) {
        Rename();
        // True ends the event here, so the label does not handle it as well.
        return true;
    }
    if (Watched == FName && Event->type() == QEvent::ContextMenu) {
        ShowMenu(static_cast<QContextMenuEvent*>(Event)->globalPos());
        return true;
    }
    return QDockWidget::eventFilter(Watched, Event);
}

void TTrayDock::Pack() {
    if (FHost.Pack) FHost.Pack(FTray);
}

void TTrayDock::Rename() {
    if (FHost.Rename) FHost.Rename(FTray);
}

void TTrayDock::Remove() {
    // the dock itself goes once the window hears of it
    if (FHost.Remove) FHost.Remove(FTray);
}

void TTrayDock::ShowMenu(QPoint Global) {
    QMenu menu(this);
    menu.addAction("&Pack", this, &TTrayDock::Pack);
    menu.addAction("Re&name...", this, &TTrayDock::Rename);
    menu.addAction("&Remove (pieces back to the board)", this, &TTrayDock::Remove);
    // exec returns once the menu has closed, and the chosen action runs within this call.
    menu.exec(Global);
}
