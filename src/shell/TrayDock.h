// The trays of a photo puzzle beside the board: one dock each, holding a
// small board of its own - the tray's pieces painted from their pre-scaled
// images at the tray's zoom. A piece dragged out of it onto the board lands
// there; the title (double-click) renames the tray, its menu packs and
// removes it.
#pragma once

#include <QDockWidget>
#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class TScaledPieceImages;
class TQXCustomJigsawBoard;

// What a tray's dock asks of the window it is in.
struct TTrayDockHost {
    // The board, or none (no photo puzzle in play).
    std::function<TQXCustomJigsawBoard*()> Board;
    // Cell dropped at a global screen point outside the dock.
    std::function<void(uint8_t Tray, int32_t Cell, QPoint Global)> DroppedOut;
    std::function<void(uint8_t Tray)> Pack, Remove, Rename;
};

// The tray's own view: its space scaled to the zoom (fit to the width until
// Ctrl+wheel zooms), scrolled by the wheel or by dragging the empty tray.
class TTrayView : public QWidget {
public:
    TTrayView(uint8_t Tray, TTrayDockHost& Host, QWidget* Parent);
    ~TTrayView() override;
    void SetTray(uint8_t Tray) { FTray = Tray; }
    // The pieces changed: drawn again (the images made again after a new deal).
    void PiecesChanged();
    double Zoom() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF ToTray(QPointF Widget) const;
    // The offset kept within the tray's pieces.
    void ClampOffset();
    uint8_t FTray;
    TTrayDockHost& FHost;
    std::unique_ptr<TScaledPieceImages> FImages;
    // 0: fit to the width; else the zoom the wheel chose.
    double FZoom = 0;
    QPointF FOffset; // tray point at the widget's top-left
    int32_t FCarried = -1;
    bool FPanning = false;
    QPoint FPress;
    QPointF FPressOffset;
};

class TTrayDock : public QDockWidget {
public:
    TTrayDock(uint8_t Tray, TTrayDockHost& Host, QWidget* Parent);
    uint8_t Tray() const { return FTray; }
    void SetName(const QString& Name);
    TTrayView& View() { return *FView; }
    // Only the title shows (the view hidden) while collapsed.
    void SetCollapsed(bool Collapsed);
    bool Collapsed() const;
    // What the tray's menu does.
    void Pack();
    void Rename();
    void Remove();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowMenu(QPoint Global);
    uint8_t FTray;
    TTrayDockHost& FHost;
    QWidget* FTitle = nullptr;
    QLabel* FName = nullptr;
    QToolButton* FCollapse = nullptr;
    TTrayView* FView = nullptr;
};
