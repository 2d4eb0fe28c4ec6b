// "New Puzzle": the chooser of a photo puzzle. The picture with the cut of
// the chosen grid drawn over it, the piece counts the picture can carry on a
// slider, rotation on or off. The last choice is remembered.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPixmap>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/DialogService.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

// The knob outlines of grid cut with seed, drawn in a box of size (logical
// pixels) at dpr physical pixels each: light lines with a dark edge, thinner
// and fainter where the cells are small. The cut is planned at a size where
// knobs can be drawn and scaled to the box. Safe on any thread.
QImage DrawPhotoCutOutline(TPhotoGrid grid, uint64_t seed, QSize size, qreal dpr);

// The preview: the picture fitted into the box, aspect kept, and over it the
// cut's outline, or straight cell lines until the outline is ready.
class TPhotoCutPreview : public QWidget {
public:
    TPhotoCutPreview(const TBitmap32& picture, QSize box, QWidget* parent);

    // Where the picture lies in the widget.
    QRect PictureRect() const { return FPictureRect; }
    void SetGrid(TPhotoGrid grid);
    // The outline of the grid shown (null: the straight lines).
    void SetOutline(QImage outline);
    bool HasOutline() const { return !FOutline.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap FPicture;
    QRect FPictureRect;
    TPhotoGrid FGrid;
    QImage FOutline;
};

class TfrmPhotoChooser : public QDialog {
public:
    // The choice's Pieces (0: the remembered one), Rotation and Seed are read.
    TfrmPhotoChooser(const std::string& pictureName, const TBitmap32& picture, const TPhotoChoice& choice,
                     QWidget* parent = nullptr);
    ~TfrmPhotoChooser() override;

    // mrOk from "Start puzzle" (the choice is then remembered), else mrCancel.
    TModalResult ModalResult() const { return TModalResult(result()); }
    // The grid shown and the rotation setting; Pieces and Seed as given.
    TPhotoChoice Choice() const;

    // The grids the slider runs over (OfferedPhotoGrids at the working size).
    const std::vector<TPhotoGrid>& Grids() const { return FGrids; }
    TPhotoGrid SelectedGrid() const;
    // The outline of the selected grid is drawn (not the straight lines).
    bool OutlineShown() const;

    void accept() override;
    void reject() override { done(int(TModalResult::mrCancel)); }

    QLabel* lblName = nullptr;
    QLabel* lblSize = nullptr;
    TPhotoCutPreview* imgPreview = nullptr;
    QLabel* lblPieces = nullptr;
    QSlider* sldPieces = nullptr;
    QLabel* lblCount = nullptr; // "997 pieces, 37 x 27"
    QLabel* lblNote = nullptr;  // the picture's largest count, when it ends the list early
    QCheckBox* cbRotation = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void GridChanged();
    // Outlines are drawn on a worker, one at a time; the latest grid asked
    // for while one is drawn comes next.
    void RequestOutline(TPhotoGrid grid);
    void StartOutline(TPhotoGrid grid);
    void OutlineDrawn(TPhotoGrid grid, QImage outline);

    TPhotoChoice FChoice;
    std::vector<TPhotoGrid> FGrids;
    std::map<std::pair<int32_t, int32_t>, QImage> FOutlines;
    std::thread FWorker;
    bool FDrawing = false;
    std::optional<TPhotoGrid> FNext;
    QSize FBox;
    qreal FDpr = 1;
};
