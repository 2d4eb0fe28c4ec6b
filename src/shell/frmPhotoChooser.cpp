#include "shell/frmPhotoChooser.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "game/PhotoCut.h"
#include "game/PhotoLibrary.h"
#include "shell/GameDialog.h"
#include "shell/frmSettings.h"

namespace {

constexpr int kPreviewWidth = 640, kPreviewHeight = 480;
constexpr int kDefaultPieces = 100;
constexpr const char* kPiecesKey = "PhotoChooser/Pieces";
// Knobs need about 16 pixels of cell to be drawn at all and look right from
// about 48; above 64 the knob generator only gets slower. The plan is kept
// to a few megapixels however many pieces there are.
constexpr int kMinPlanCell = 16, kMaxPlanCell = 64;
constexpr double kMaxPlanPixels = 4e6;

const QColor kPreviewBack(54, 56, 58);

// Lines of the cut as the preview strokes them: light with a dark edge, so
// they show on any picture, thinner and fainter where cells are small.
void StrokeCut(QPainter& painter, const QVector<QPolygonF>& lines, double cell) {
    const double f = std::clamp((cell - 4) / 20, 0.0, 1.0);
    const double width = 0.7 + 0.5 * f;
    painter.setRenderHint(QPainter::Antialiasing);
    // each line stroked whole: where its segments meet they do not add up
    const auto stroke = [&](const QPen& pen) {
        painter.setPen(pen);
        for (const QPolygonF& line : lines)
            painter.drawPolyline(line);
    };
    // lines this thin need no round joins, which cost the most to stroke
    stroke(QPen(QColor(0, 0, 0, int(20 + 50 * f)), width + 1.6, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    stroke(QPen(QColor(255, 255, 255, int(90 + 130 * f)), width, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
}

// The cell lines of grid over a picture of size.
QVector<QPolygonF> StraightCut(TPhotoGrid grid, QSizeF size) {
    QVector<QPolygonF> lines;
    for (int c = 1; c < grid.Columns; ++c) {
        const double x = size.width() * c / grid.Columns;
        lines.append(QPolygonF{QPointF(x, 0), QPointF(x, size.height())});
    }
    for (int r = 1; r < grid.Rows; ++r) {
        const double y = size.height() * r / grid.Rows;
        lines.append(QPolygonF{QPointF(0, y), QPointF(size.width(), y)});
    }
    return lines;
}

double CellSide(TPhotoGrid grid, QSizeF size) {
    return std::min(size.width() / grid.Columns, size.height() / grid.Rows);
}

// The 50% line of a one-byte field sampled every stride pixels, by marching
// squares, as lines through the crossings; scale maps field pixels to the
// output. A crossing is named by the sample edge it lies on, so the two
// squares beside an edge meet there exactly. Points nearer than minStep to
// the last one kept are left out.
QVector<QPolygonF> IsoLines(const std::vector<uint8_t>& field, int width, int height, int stride,
                            double scaleX, double scaleY, double minStep) {
    const int nx = (width - 1) / stride + 1, ny = (height - 1) / stride + 1;
    const auto at = [&](int x, int y) { return int(field[size_t(y) * stride * width + size_t(x) * stride]); };
    // where the line crosses between two samples
    const auto cross = [](int a, int b) { return a == b ? 0.5 : (128.0 - a) / double(b - a); };
    // edge ids: 2 (y nx + x) the edge to the right of sample (x, y), + 1 the one below it
    const auto across = [&](int x, int y) { return (int64_t(y) * nx + x) * 2; };
    const auto down = [&](int x, int y) { return (int64_t(y) * nx + x) * 2 + 1; };
    struct TCrossing {
        int64_t Edge;
        QPointF Point;
    };
    std::vector<std::array<TCrossing, 2>> segments;
    const auto add = [&](const TCrossing& a, const TCrossing& b) { segments.push_back({a, b}); };
    for (int y = 0; y + 1 < ny; ++y)
        for (int x = 0; x + 1 < nx; ++x) {
            const int tl = at(x, y), tr = at(x + 1, y), br = at(x + 1, y + 1), bl = at(x, y + 1);
            const int index = (tl >= 128) << 3 | (tr >= 128) << 2 | (br >= 128) << 1 | (bl >= 128);
            if (index == 0 || index == 15) continue;
            const auto point = [&](double px, double py) {
                return QPointF((px * stride + 0.5) * scaleX, (py * stride + 0.5) * scaleY);
            };
            const TCrossing top{across(x, y), point(x + cross(tl, tr), y)};
            const TCrossing bottom{across(x, y + 1), point(x + cross(bl, br), y + 1)};
            const TCrossing left{down(x, y), point(x, y + cross(tl, bl))};
            const TCrossing right{down(x + 1, y), point(x + 1, y + cross(tr, br))};
            switch (index) {
            case 1:
            case 14:
                add(left, bottom);
                break;
            case 2:
            case 13:
                add(bottom, right);
                break;
            case 3:
            case 12:
                add(left, right);
                break;
            case 4:
            case 11:
                add(top, right);
                break;
            case 6:
            case 9:
                add(top, bottom);
                break;
            case 7:
            case 8:
                add(top, left);
                break;
            case 5: // two opposite corners inside: a line around each
                add(top, right);
                add(left, bottom);
                break;
            case 10:
                add(top, left);
                add(bottom, right);
                break;
            }
        }
    // the segment ends by edge: the two ends on one edge are partners
    std::vector<std::pair<int64_t, int>> ends;
    ends.reserve(segments.size() * 2);
    for (size_t i = 0; i < segments.size(); ++i)
        for (int e = 0; e < 2; ++e)
            ends.emplace_back(segments[i][size_t(e)].Edge, int(i * 2) + e);
    std::sort(ends.begin(), ends.end());
    std::vector<int> partner(ends.size(), -1);
    for (size_t i = 0; i + 1 < ends.size(); ++i)
        if (ends[i].first == ends[i + 1].first) {
            partner[size_t(ends[i].second)] = ends[i + 1].second;
            partner[size_t(ends[i + 1].second)] = ends[i].second;
            ++i;
        }
    std::vector<bool> used(segments.size(), false);
    const double minSquared = minStep * minStep;
    const auto append = [&](QPolygonF& line, QPointF p) {
        const QPointF d = line.size() > 1 ? line.last() - line[line.size() - 2] : QPointF(1e9, 0);
        if (QPointF::dotProduct(d, d) < minSquared)
            line.last() = p;
        else
            line.append(p);
    };
    // from end `end` of a segment on through its partners, adding their far ends
    const auto follow = [&](int end, QPolygonF& line) {
        for (int next = partner[size_t(end)]; next >= 0 && !used[size_t(next / 2)];) {
            const int far = next ^ 1;
            used[size_t(next / 2)] = true;
            append(line, segments[size_t(far / 2)][size_t(far % 2)].Point);
            next = partner[size_t(far)];
        }
    };
    QVector<QPolygonF> lines;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (used[i]) continue;
        used[i] = true;
        QPolygonF forward{segments[i][0].Point, segments[i][1].Point}, backward{segments[i][0].Point};
        follow(int(i * 2) + 1, forward);
        follow(int(i * 2), backward);
        std::reverse(backward.begin(), backward.end());
        backward.removeLast(); // the start, which forward holds
        lines.append(backward + forward);
    }
    return lines;
}

// A [1 2 1] filter across and down.
void Soften(std::vector<uint8_t>& field, int width, int height) {
    std::vector<uint8_t> row(size_t(std::max(width, height)));
    for (int y = 0; y < height; ++y) {
        uint8_t* line = &field[size_t(y) * size_t(width)];
        for (int x = 0; x < width; ++x)
            row[size_t(x)] =
                uint8_t((line[std::max(x - 1, 0)] + 2 * line[x] + line[std::min(x + 1, width - 1)] + 2) / 4);
        std::copy(row.begin(), row.begin() + width, line);
    }
    for (int x = 0; x < width; ++x) {
        const auto at = [&](int y) { return int(field[size_t(y) * size_t(width) + size_t(x)]); };
        for (int y = 0; y < height; ++y)
            row[size_t(y)] =
                uint8_t((at(std::max(y - 1, 0)) + 2 * at(y) + at(std::min(y + 1, height - 1)) + 2) / 4);
        for (int y = 0; y < height; ++y)
            field[size_t(y) * size_t(width) + size_t(x)] = row[size_t(y)];
    }
}

// The piece boundaries of the cut of grid, in a picture of size: the cut is
// planned at a size where knobs can be drawn, and the pieces of one colour of
// a checkerboard are cut into a field. Every inner edge lies between the two
// colours, so the field's 50% line is every edge, once. Empty when the grid
// cannot be planned (the caller draws straight lines).
QVector<QPolygonF> KnobCut(TPhotoGrid grid, uint64_t seed, QSizeF size, qreal dpr) {
    const double physW = size.width() * dpr, physH = size.height() * dpr;
    const double cellW = physW / grid.Columns, cellH = physH / grid.Rows;
    double planCell = std::clamp(std::min(cellW, cellH), double(kMinPlanCell), double(kMaxPlanCell));
    planCell = std::max(double(kMinPlanCell), std::min(planCell, std::sqrt(kMaxPlanPixels / grid.Count())));
    const double s = planCell / std::min(cellW, cellH);
    const TPhotoCutSize cutSize =
        PhotoCutSize(int32_t(std::lround(physW * s)), int32_t(std::lround(physH * s)), grid);
    if (cutSize.Width == 0) return {};
    TPhotoCut cut;
    try {
        TBitmap32 blank(cutSize.Width, cutSize.Height);
        blank.Clear(Color32(0, 0, 0));
        PlanPhotoCut(cut, std::move(blank), grid, seed);
    } catch (const EPieceTemplateError&) {
        return {};
    } catch (const EBitmapError&) {
        return {};
    }
    TQXJigsawPieceCollection& c = cut.Collection;
    const int w = cutSize.Width, h = cutSize.Height;
    std::vector<uint8_t> field(size_t(w) * size_t(h), 0);
    for (int i = 0; i < c.PieceCount(); ++i) {
        if ((i / grid.Columns + i % grid.Columns) % 2) continue;
        TQXPuzzlePieceItem& item = c.Piece(i);
        c.CutPiece(c.BoardPicture, item.Bitmap, item.TopTemplate, item.RightTemplate, item.BottomTemplate,
                   item.LeftTemplate, item.X, item.Y);
        const TBitmap32& b = item.Bitmap;
        for (int y = std::max(0, -item.Y); y < b.Height() && item.Y + y < h; ++y) {
            const TColor32* row = b.ScanLine(y);
            uint8_t* out = &field[size_t(item.Y + y) * size_t(w)];
            for (int x = std::max(0, -item.X); x < b.Width() && item.X + x < w; ++x)
                out[item.X + x] = std::max(out[item.X + x], uint8_t(AlphaComponent(row[x])));
        }
        item.Bitmap = TBitmap32(); // only the field is kept
    }
    // the edge pixels of a piece carry its bevel: softened, the line runs smooth
    Soften(field, w, h);
    // sampled no finer than the output's pixels
    const int stride = std::max(1, int(std::min(w / physW, h / physH)));
    return IsoLines(field, w, h, stride, size.width() / w, size.height() / h, 0.75 / dpr);
}

// "1,012": counts as the grid texts write them.
QString GroupedCount(int32_t count) {
    const std::string text = PhotoGridText({count, 1});
    return QString::fromStdString(text.substr(0, text.find(' ')));
}

// The grid of grids nearest to wanted pieces (ties to the smaller).
int NearestIndex(const std::vector<TPhotoGrid>& grids, int32_t wanted) {
    int best = 0;
    for (int i = 1; i < int(grids.size()); ++i)
        if (std::abs(grids[size_t(i)].Count() - wanted) < std::abs(grids[size_t(best)].Count() - wanted))
            best = i;
    return best;
}

} // namespace

QImage DrawPhotoCutOutline(TPhotoGrid grid, uint64_t seed, QSize size, qreal dpr) {
    if (grid.IsEmpty() || size.isEmpty()) return QImage();
    QVector<QPolygonF> lines = KnobCut(grid, seed, QSizeF(size), dpr);
    if (lines.isEmpty()) lines = StraightCut(grid, QSizeF(size));
    QImage outline(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)),
                   QImage::Format_ARGB32_Premultiplied);
    outline.setDevicePixelRatio(dpr);
    outline.fill(Qt::transparent);
    QPainter painter(&outline);
    StrokeCut(painter, lines, CellSide(grid, QSizeF(size)));
    return outline;
}

// ---- the preview

TPhotoCutPreview::TPhotoCutPreview(const TBitmap32& picture, QSize box, QWidget* parent) : QWidget(parent) {
    setFixedSize(box);
    if (picture.Empty()) return;
    const QSize fitted = QSize(picture.Width(), picture.Height()).scaled(box, Qt::KeepAspectRatio);
    FPictureRect = QRect(QPoint((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2),
                         fitted.expandedTo(QSize(1, 1)));
    const qreal dpr = devicePixelRatioF();
    const QSize target(int(std::lround(fitted.width() * dpr)), int(std::lround(fitted.height() * dpr)));
    // a camera picture is large: made small by our own sampler first, as
    // Qt's smooth scaling starts with a premultiplied copy of all of it
    TBitmap32 small;
    const bool shrink = target.width() < picture.Width() && target.height() < picture.Height();
    if (shrink) small = PhotoScaledToFit(picture, target.width(), target.height());
    const TBitmap32& from = shrink ? small : picture;
    // a view of the pixels, no copy
    const QImage view(reinterpret_cast<const uchar*>(from.Bits()), from.Width(), from.Height(),
                      qsizetype(from.Width()) * 4, QImage::Format_ARGB32);
    QImage scaled = view.size() == target
                        ? view.copy()
                        : view.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(dpr);
    FPicture = QPixmap::fromImage(std::move(scaled));
}

void TPhotoCutPreview::SetGrid(TPhotoGrid grid) {
    FGrid = grid;
    FOutline = QImage();
    update();
}

void TPhotoCutPreview::SetOutline(QImage outline) {
    FOutline = std::move(outline);
    update();
}

void TPhotoCutPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kPreviewBack);
    if (FPicture.isNull()) return;
    painter.drawPixmap(FPictureRect.topLeft(), FPicture);
    if (!FOutline.isNull()) {
        painter.drawImage(FPictureRect.topLeft(), FOutline);
    } else if (!FGrid.IsEmpty()) {
        // until the knobs are drawn
        painter.translate(FPictureRect.topLeft());
        StrokeCut(painter, StraightCut(FGrid, QSizeF(FPictureRect.size())),
                  CellSide(FGrid, QSizeF(FPictureRect.size())));
    }
}

// ---- the chooser

TfrmPhotoChooser::TfrmPhotoChooser(const std::string& pictureName, const TBitmap32& picture,
                                   const TPhotoChoice& choice, QWidget* parent)
    : QDialog(parent), FChoice(choice) {
    setWindowTitle(QStringLiteral("New Puzzle"));
    setAccessibleName(windowTitle());
    setAccessibleDescription(
        QStringLiteral("Choose how many pieces the picture is cut into, then start the puzzle"));

    // the counts are those of the size the picture is cut at
    int32_t workingWidth = picture.Width(), workingHeight = picture.Height();
    PhotoWorkingSize(workingWidth, workingHeight);
    FGrids = OfferedPhotoGrids(workingWidth, workingHeight);

    // the preview at about 640 x 480, less on a small screen
    FBox = QSize(kPreviewWidth, kPreviewHeight);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size() - QSize(60, 240);
        FBox = FBox.boundedTo(room.expandedTo(QSize(240, 180)));
        FDpr = screen->devicePixelRatio();
    }

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    const QString name = QFile::decodeName(QByteArray::fromStdString(pictureName));
    lblName = new QLabel(name, this);
    QFont bold = lblName->font();
    bold.setBold(true);
    lblName->setFont(bold);
    lblName->setAccessibleName(QStringLiteral("Picture"));
    lblName->setAccessibleDescription(name);
    lblSize = new QLabel(QStringLiteral("%1 x %2 pixels").arg(picture.Width()).arg(picture.Height()), this);
    lblSize->setForegroundRole(QPalette::PlaceholderText);
    lblSize->setAccessibleName(QStringLiteral("Picture size"));
    lblSize->setAccessibleDescription(lblSize->text());
    header->addWidget(lblName, 1);
    header->addWidget(lblSize);
    layout->addLayout(header);

    imgPreview = new TPhotoCutPreview(picture, FBox, this);
    imgPreview->setAccessibleName(QStringLiteral("Preview"));
    imgPreview->setAccessibleDescription(
        QStringLiteral("The picture with the cut of the chosen pieces drawn over it"));
    layout->addWidget(imgPreview);

    auto* pieces = new QHBoxLayout;
    pieces->setSpacing(10);
    lblPieces = new QLabel(QStringLiteral("&Pieces:"), this);
    sldPieces = new QSlider(Qt::Horizontal, this);
    lblPieces->setBuddy(sldPieces);
    const int last = std::max(0, int(FGrids.size()) - 1);
    sldPieces->setRange(0, last);
    sldPieces->setSingleStep(1);
    // about ten page steps over the range, however many counts are offered
    sldPieces->setPageStep(std::max(1, (last + 9) / 10));
    if (FGrids.size() <= 40) {
        sldPieces->setTickPosition(QSlider::TicksBelow);
        sldPieces->setTickInterval(1);
    }
    sldPieces->setEnabled(!FGrids.empty());
    sldPieces->setAccessibleName(QStringLiteral("Number of pieces"));
    sldPieces->setAccessibleDescription(
        QStringLiteral("Arrow keys choose the next count, Page Up and Page Down jump further"));
    lblCount = new QLabel(this);
    // room for the longest text there can be, so the slider does not jump
    lblCount->setMinimumWidth(lblCount->fontMetrics().horizontalAdvance(
        QString::fromStdString(PhotoGridText({kMaxPhotoPieces / 100, 100})) + QStringLiteral("0")));
    lblCount->setAccessibleName(QStringLiteral("Pieces chosen"));
    pieces->addWidget(lblPieces);
    pieces->addWidget(sldPieces, 1);
    pieces->addWidget(lblCount);
    layout->addLayout(pieces);

    lblNote = new QLabel(this);
    lblNote->setWordWrap(true);
    lblNote->setForegroundRole(QPalette::PlaceholderText);
    lblNote->setAccessibleName(QStringLiteral("Note"));
    // the list ends early when the offered top count would make pieces too small
    const TPhotoGrid top =
        NearestPhotoGrid(workingWidth, workingHeight, kMaxOfferedPieces, kMaxOfferedPieces);
    if (FGrids.empty()) {
        lblNote->setText(QStringLiteral("This picture is too small for a puzzle: it gives no %1 pieces of at "
                                        "least %2 pixels.")
                             .arg(kMinOfferedPieces)
                             .arg(kMinPhotoPieceSide));
    } else if (!PhotoGridFits(workingWidth, workingHeight, top)) {
        lblNote->setText(QStringLiteral("This picture gives at most %1 pieces of at least %2 pixels.")
                             .arg(GroupedCount(FGrids.back().Count()))
                             .arg(kMinPhotoPieceSide));
    }
    lblNote->setAccessibleDescription(lblNote->text());
    lblNote->setVisible(!lblNote->text().isEmpty());
    layout->addWidget(lblNote);

    cbRotation = new QCheckBox(QStringLiteral("&Rotate pieces"), this);
    cbRotation->setAccessibleName(QStringLiteral("Rotate pieces"));
    cbRotation->setAccessibleDescription(
        QStringLiteral("Pieces are dealt turned by quarter turns and must be turned back"));
    layout->addWidget(cbRotation);

    auto* buttons = new QDialogButtonBox(this);
    btnStart = buttons->addButton(QStringLiteral("&Start puzzle"), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnStart->setDefault(true);
    RoomForText(btnStart);
    RoomForText(btnCancel);
    btnStart->setEnabled(!FGrids.empty());
    btnStart->setAccessibleName(QStringLiteral("Start puzzle"));
    btnStart->setAccessibleDescription(QStringLiteral("Cuts the picture into the pieces shown and starts"));
    btnCancel->setAccessibleName(QStringLiteral("Cancel"));
    btnCancel->setAccessibleDescription(QStringLiteral("Closes without starting a puzzle"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // the choice asked for, or the one remembered
    int32_t wanted = choice.Pieces;
    bool rotation = choice.Rotation;
    if (wanted <= 0) {
        const std::unique_ptr<QSettings> settings = PlayerSettings();
        wanted = settings->value(QString::fromLatin1(kPiecesKey), kDefaultPieces).toInt();
        rotation = settings->value(QString::fromLatin1(kChooserRotationKey), false).toBool();
    }
    cbRotation->setChecked(rotation);
    if (!FGrids.empty()) sldPieces->setValue(NearestIndex(FGrids, wanted));
    connect(sldPieces, &QSlider::valueChanged, this, [this] { GridChanged(); });
    GridChanged();
    sldPieces->setFocus();
}

TfrmPhotoChooser::~TfrmPhotoChooser() {
    // what the worker posts after this is dropped with the window
    if (FWorker.joinable()) FWorker.join();
}

TPhotoGrid TfrmPhotoChooser::SelectedGrid() const {
    if (FGrids.empty()) return {};
    return FGrids[size_t(std::clamp(sldPieces->value(), 0, int(FGrids.size()) - 1))];
}

TPhotoChoice TfrmPhotoChooser::Choice() const {
    TPhotoChoice choice = FChoice;
    choice.Grid = SelectedGrid();
    choice.Rotation = cbRotation->isChecked();
    return choice;
}

bool TfrmPhotoChooser::OutlineShown() const {
    return imgPreview->HasOutline();
}

void TfrmPhotoChooser::accept() {
    if (FGrids.empty()) return;
    const std::unique_ptr<QSettings> settings = PlayerSettings();
    settings->setValue(QString::fromLatin1(kPiecesKey), SelectedGrid().Count());
    // the same key as the rotation default of "Settings": either place changes it
    settings->setValue(QString::fromLatin1(kChooserRotationKey), cbRotation->isChecked());
    done(int(TModalResult::mrOk));
}

void TfrmPhotoChooser::GridChanged() {
    const TPhotoGrid grid = SelectedGrid();
    lblCount->setText(grid.IsEmpty() ? QString() : QString::fromStdString(PhotoGridText(grid)));
    lblCount->setAccessibleDescription(lblCount->text());
    sldPieces->setAccessibleDescription(lblCount->text());
    imgPreview->SetGrid(grid);
    if (!grid.IsEmpty()) RequestOutline(grid);
}

void TfrmPhotoChooser::RequestOutline(TPhotoGrid grid) {
    const auto found = FOutlines.find({grid.Columns, grid.Rows});
    if (found != FOutlines.end()) {
        imgPreview->SetOutline(found->second);
        FNext.reset();
        return;
    }
    if (FDrawing) {
        FNext = grid;
        return;
    }
    StartOutline(grid);
}

void TfrmPhotoChooser::StartOutline(TPhotoGrid grid) {
    if (FWorker.joinable()) FWorker.join();
    FDrawing = true;
    const QSize size = imgPreview->PictureRect().size();
    const uint64_t seed = FChoice.Seed;
    const qreal dpr = FDpr;
    FWorker = std::thread([this, grid, seed, size, dpr] {
        QImage outline = DrawPhotoCutOutline(grid, seed, size, dpr);
        QMetaObject::invokeMethod(
            this, [this, grid, outline = std::move(outline)] { OutlineDrawn(grid, outline); },
            Qt::QueuedConnection);
    });
}

void TfrmPhotoChooser::OutlineDrawn(TPhotoGrid grid, QImage outline) {
    FDrawing = false;
    // a few megabytes each: keep those of the last grids looked at
    if (FOutlines.size() >= 8) FOutlines.erase(FOutlines.begin());
    FOutlines[{grid.Columns, grid.Rows}] = outline;
    if (grid == SelectedGrid()) imgPreview->SetOutline(outline);
    if (FNext) {
        const TPhotoGrid next = *FNext;
        FNext.reset();
        if (next == SelectedGrid()) RequestOutline(next);
    }
}
