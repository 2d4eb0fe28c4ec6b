/*
 * Lists the photo puzzles of a folder and lets the player pick what happens next. Refresh reads
 * the library and fills the list and FRows side by side, so a row number means the same puzzle in
 * both. Selected turns the current item into its FRows entry, and the buttons and actions go by
 * that. Open, New and Close only write FRequest and end the dialog, leaving the work to whoever
 * reads the request. Restart and Remove do their work here, after a question, and then call
 * Refresh.
 */
#include "shell/frmPhotoLibrary.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "game/PhotoLibrary.h"
#include "shell/GameDialog.h"

namespace {

// In logical pixels; IconBox multiplies by the device pixel ratio.
constexpr int kThumbWidth = 96, kThumbHeight = 64;

// colCount stays last, as it gives the number of columns and ends the loops over them.
enum TColumn { colPuzzle, colPieces, colProgress, colPlayed, colLastPlayed, colCount };

QString FromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Takes the count from a grid text of one row: 1012 gives a text starting "1,012 ", which is cut
// at its first space.
QString Grouped(int32_t count) {
    const std::string text = PhotoGridText({count, 1});
    return QString::fromStdString(text.substr(0, text.find(' ')));
}

// h:mm:ss
QString PlayedText(uint64_t ms) {
    // Part seconds are dropped and hours are not wrapped into days: 3725999 ms is 3725 s, shown as
    // 1:02:05.
    const uint64_t s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Seconds since the epoch, shown in local time; zero or less counts as never played. The date
// follows the system locale, the time is 24-hour in any locale.
QString LastPlayedText(int64_t seconds) {
    if (seconds <= 0) return QStringLiteral("Not yet");
    const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(when.time(), QStringLiteral("HH:mm"));
}

// A picture centred in the icon's box: the thumbnail framed (a plain box
// without one), or a sign at its own size. The same when selected: the
// selection does not tint a photo.
QIcon IconBox(const QImage& picture, bool frame, QSizeF size, qreal dpr, const QPalette& palette) {
    // The pixmap is made in physical pixels, 144 x 96 at a ratio of 1.5, and then told its ratio,
    // so the painting below can stay in logical pixels and still come out sharp.
    QPixmap box(int(kThumbWidth * dpr), int(kThumbHeight * dpr));
    box.setDevicePixelRatio(dpr);
    box.fill(Qt::transparent);
    QPainter painter(&box);
    // A missing picture takes the box less one pixel, 95 x 63; any other is scaled up or down to
    // fit size with its aspect kept.
    const QSizeF fitted = picture.isNull() ? QSizeF(kThumbWidth - 1, kThumbHeight - 1)
                                           : QSizeF(picture.size()).scaled(size, Qt::KeepAspectRatio);
    // A square picture fitted into 96 x 64 becomes 64 x 64 and lies at (16, 0).
    const QRectF place(QPointF((kThumbWidth - fitted.width()) / 2, (kThumbHeight - fitted.height()) / 2),
                       fitted);
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(place, picture);
    } else {
        painter.fillRect(place, palette.color(QPalette::Midlight));
    }
    if (frame) {
        painter.setPen(palette.color(QPalette::Mid));
        // Moved in by half a pixel, so a pen one pixel wide lies inside the picture's edge and is
        // not cut off at the edge of the box.
        painter.drawRect(place.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The painter must let go of the pixmap before the icon takes its copy.
    painter.end();
    QIcon icon(box);
    icon.addPixmap(box, QIcon::Selected);
    return icon;
}

} // namespace

// Refresh comes last because it uses the list, the empty text and the buttons, which must all
// exist by then.
TfrmPhotoLibrary::TfrmPhotoLibrary(const std::string& folder, QWidget* parent)
    : QDialog(parent), FFolder(folder) {
    setWindowTitle(QStringLiteral("Puzzles"));
    setAccessibleName(windowTitle());
    setAccessibleDescription(QStringLiteral("Your photo puzzles, last played first"));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);

    lvPuzzles = new QTreeWidget(this);
    lvPuzzles->setColumnCount(colCount);
    lvPuzzles->setHeaderLabels({QStringLiteral("Puzzle"), QStringLiteral("Pieces"),
                                QStringLiteral("Progress"), QStringLiteral("Time played"),
                                QStringLiteral("Last played")});
    lvPuzzles->setRootIsDecorated(false);
    lvPuzzles->setItemsExpandable(false);
    lvPuzzles->setAllColumnsShowFocus(true);
    // Rows differ in height: a problem row holds two lines of text, a puzzle row one.
    lvPuzzles->setUniformRowHeights(false);
    lvPuzzles->setIconSize(QSize(kThumbWidth, kThumbHeight));
    lvPuzzles->setSelectionMode(QAbstractItemView::SingleSelection);
    lvPuzzles->header()->setStretchLastSection(false);
    lvPuzzles->header()->setSectionResizeMode(colPuzzle, QHeaderView::Stretch);
    lvPuzzles->setAccessibleName(QStringLiteral("Puzzles"));
    lvPuzzles->setAccessibleDescription(
        QStringLiteral("Each puzzle with its pieces, progress, time played and when it was last played"));
    layout->addWidget(lvPuzzles, 1);

    lblEmpty = new QLabel(QStringLiteral("<p style=\"font-size: large\"><b>No puzzles yet</b></p>"
                                         "<p>Start one with \"New puzzle from picture...\" below, "
                                         "or open a picture with Velmora Jigsaw.</p>"),
                          this);
    lblEmpty->setTextFormat(Qt::RichText);
    lblEmpty->setAlignment(Qt::AlignCenter);
    lblEmpty->setWordWrap(true);
    lblEmpty->setAccessibleName(QStringLiteral("No puzzles yet"));
    lblEmpty->setAccessibleDescription(
        QStringLiteral("Start one with New puzzle from picture, or open a picture with Velmora Jigsaw"));
    // Shares the list's place in the layout with the same stretch; Refresh shows one of the two
    // and hides the other.
    layout->addWidget(lblEmpty, 1);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const QString& text, const QString& description) {
        auto* b = new QPushButton(text, this);
        // An auto-default button would become the default on getting the focus; without that,
        // Return goes to the button SelectionChanged has picked.
        b->setAutoDefault(false);
        RoomForText(b);
        // A screen reader should not meet the mnemonic sign: "Re&move" is named "Remove".
        b->setAccessibleName(QString(text).remove(QLatin1Char('&')));
        b->setAccessibleDescription(description);
        return b;
    };
    btnOpen = button(QStringLiteral("&Open"), QStringLiteral("Goes on with the selected puzzle"));
    btnOpen->setDefault(true);
    btnNew = button(QStringLiteral("&New puzzle from picture..."),
                    QStringLiteral("Chooses a picture and starts a new puzzle from it (Ctrl+N)"));
    btnNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    btnRestart = button(QStringLiteral("&Restart"),
                        QStringLiteral("Deals the pieces of the selected puzzle again, after asking"));
    btnRemove = button(QStringLiteral("Re&move"),
                       QStringLiteral("Removes the selected puzzle, after asking; the picture stays"));
    btnRemove->setShortcut(QKeySequence::Delete);
    btnClose = button(QStringLiteral("Close"), QStringLiteral("Closes the puzzle library"));
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnNew);
    buttons->addStretch(1);
    buttons->addWidget(btnRestart);
    buttons->addWidget(btnRemove);
    buttons->addSpacing(12);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnOpen, &QPushButton::clicked, this, [this] { OpenSelected(); });
    connect(btnNew, &QPushButton::clicked, this, [this] { NewPuzzle(); });
    connect(btnRestart, &QPushButton::clicked, this, [this] { RestartSelected(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    // Goes through the override of reject, as Escape does, so that FRequest says Close either way.
    connect(btnClose, &QPushButton::clicked, this, &TfrmPhotoLibrary::reject);
    // a double click, Return or Enter on a puzzle opens it
    connect(lvPuzzles, &QTreeWidget::itemActivated, this, [this] { OpenSelected(); });
    connect(lvPuzzles, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });

    // Kept inside the screen with some margin: where 800 x 600 is available, the window opens at
    // 760 x 520.
    QSize size(860, 540);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 80));
    resize(size);
    Refresh();
}

// Rebuilds the list from disk and puts the selection back, on the same puzzle if it is still
// there, else on the same row number.
void TfrmPhotoLibrary::Refresh() {
    // Both are taken before the list and FRows are cleared, since they are read from them.
    const std::string keep = SelectedFolder();
    const int keepRow = lvPuzzles->currentIndex().row();
    const TPhotoLibrary library = ReadPhotoLibrary(FFolder);
    lvPuzzles->clear();
    FRows.clear();
    const qreal dpr = devicePixelRatioF();
    for (const TPhotoLibraryEntry& e : library.Entries) {
        auto* item = new QTreeWidgetItem(lvPuzzles); // owned by the list
        const QString name = FromPath(e.Name);
        item->setIcon(colPuzzle, IconBox(ImageFromBitmap(e.Puzzle.Thumbnail), true,
                                         QSizeF(kThumbWidth, kThumbHeight), dpr, palette()));
        item->setText(colPuzzle, name);
        item->setToolTip(colPuzzle, FromPath(e.Puzzle.PictureSource));
        item->setText(colPieces, QStringLiteral("%1 (%2 x %3)")
                                     .arg(Grouped(e.PieceCount()))
                                     .arg(e.Puzzle.Grid.Columns)
                                     .arg(e.Puzzle.Grid.Rows));
        item->setText(colProgress, e.Puzzle.Finished ? QStringLiteral("Finished")
                                                     : QStringLiteral("%1 of %2 joined")
                                                           .arg(Grouped(e.JoinedCount()))
                                                           .arg(Grouped(e.PieceCount())));
        item->setText(colPlayed, PlayedText(e.Puzzle.PlayedMs));
        item->setText(colLastPlayed, LastPlayedText(e.Puzzle.LastPlayed));
        // One entry for each item, added in the same order; Selected and RowOf depend on it. The
        // last field marks a problem row.
        FRows.push_back({e.Folder, e.Name, e.Puzzle.PictureSource, false});
    }
    // The sign keeps the style's own size: at 32 it lies at (32, 16) in the box, so problem texts
    // start level with the puzzle names.
    const int sign = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    const QIcon warning =
        IconBox(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(QSize(sign, sign), dpr).toImage(),
                false, QSizeF(sign, sign), dpr, palette());
    // Problems follow the puzzles, so they end up at the bottom of the list.
    for (const TPhotoLibraryProblem& p : library.Problems) {
        auto* item = new QTreeWidgetItem(lvPuzzles);
        item->setIcon(colPuzzle, warning);
        item->setText(colPuzzle, FromPath(p.Name) + QStringLiteral("\n") + FromPath(p.Message));
        item->setToolTip(colPuzzle, FromPath(p.Message));
        item->setFirstColumnSpanned(true);
        // the cells under the spanned one are still read out
        for (int c = colPieces; c < colCount; ++c)
            item->setData(c, Qt::AccessibleTextRole, QStringLiteral("Cannot be opened"));
        // No picture is known here, and the folder may be empty; such a row can be neither opened
        // nor removed.
        FRows.push_back({p.Folder, p.Name, std::string(), true});
    }
    // the columns as wide as their texts, with room between them
    for (int c = colPieces; c < colCount; ++c) {
        // The first column is left out, as it stretches over whatever width remains.
        lvPuzzles->resizeColumnToContents(c);
        lvPuzzles->setColumnWidth(c, lvPuzzles->columnWidth(c) + 16);
    }
    const bool empty = FRows.empty();
    lvPuzzles->setVisible(!empty);
    lblEmpty->setVisible(empty);
    if (!empty) {
        // After a removal the old folder is not found and the row number is used: with row 2 of
        // five removed, the puzzle that moved up to row 2 is selected; with row 4 removed, the
        // clamp gives row 3. On the first fill keepRow is -1 and becomes 0.
        int row = RowOf(keep);
        if (row < 0) row = std::clamp(keepRow, 0, int(FRows.size()) - 1);
        lvPuzzles->setCurrentItem(lvPuzzles->topLevelItem(row));
        lvPuzzles->setFocus();
    } else {
        btnNew->setFocus();
    }
    // An empty list gets no current item, so the buttons are set here and not left to the signal.
    SelectionChanged();
}

// The row of a folder, or -1. An empty folder matches nothing, as it does not tell one row from
// another.
int TfrmPhotoLibrary::RowOf(const std::string& folder) const {
    if (folder.empty()) return -1;
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Folder == folder) return int(i);
    return -1;
}

// The entry of the current item, problem rows included, or null without one. The pointer goes into
// FRows and is good only until the next Refresh. The bounds check covers the time while the list
// and FRows are being refilled and differ in length.
const TfrmPhotoLibrary::TRow* TfrmPhotoLibrary::Selected() const {
    const int row = lvPuzzles->currentItem() ? lvPuzzles->indexOfTopLevelItem(lvPuzzles->currentItem()) : -1;
    return row >= 0 && size_t(row) < FRows.size() ? &FRows[size_t(row)] : nullptr;
}

// Returned as a copy, so it outlives the clearing of FRows in Refresh.
std::string TfrmPhotoLibrary::SelectedFolder() const {
    const TRow* row = Selected();
    return row ? row->Folder : std::string();
}

void TfrmPhotoLibrary::SelectionChanged() {
    const TRow* row = Selected();
    const bool puzzle = row && !row->Problem;
    btnOpen->setEnabled(puzzle);
    btnRestart->setEnabled(puzzle);
    // A puzzle that cannot be opened can still be removed, provided its folder is known.
    btnRemove->setEnabled(row && !row->Folder.empty());
    // with nothing to open, Return starts a new puzzle
    btnOpen->setDefault(puzzle);
    btnNew->setDefault(!puzzle);
}

void TfrmPhotoLibrary::OpenSelected() {
    const TRow* row = Selected();
    // Tested again although the button is disabled on such rows: a double click or Return in the
    // list comes here without the button.
    if (!row || row->Problem) return;
    // Set before done, so the request is complete when the dialog returns.
    FRequest = {TPhotoLibraryAction::Open, row->Folder};
    done(QDialog::Accepted);
}

void TfrmPhotoLibrary::NewPuzzle() {
    FRequest = {TPhotoLibraryAction::NewPuzzle, std::string()};
    done(QDialog::Accepted);
}

void TfrmPhotoLibrary::reject() {
    FRequest = {TPhotoLibraryAction::Close, std::string()};
    QDialog::reject();
}

// Asks, runs work on a yes, and fills the list again. Cancel is the default button, so a stray
// Return changes nothing. An EPhotoSaveError is shown as a warning and goes no further; other
// exceptions pass on to the caller.
void TfrmPhotoLibrary::AskAndDo(const QString& caption, const QString& text, const QString& details,
                                const QString& action, const std::function<void()>& work) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, this);
    box.setInformativeText(details);
    QPushButton* yes = box.addButton(action, QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    if (box.clickedButton() != yes) return;
    try {
        work();
    } catch (const EPhotoSaveError& e) {
        QMessageBox::warning(this, caption, FromPath(e.what()));
    }
    // Also after a failure, so the list shows what is on disk now.
    Refresh();
}

void TfrmPhotoLibrary::RestartSelected() {
    const TRow* row = Selected();
    if (!row || row->Problem) return;
    // The lambda holds its own copy of the folder and does not rely on row, which points into
    // FRows.
    const std::string folder = row->Folder;
    AskAndDo(QStringLiteral("Restart Puzzle"), QStringLiteral("Start \"%1\" again?").arg(FromPath(row->Name)),
             QStringLiteral("The pieces are dealt anew and the time played starts again from 0:00:00."),
             QStringLiteral("Restart"), [folder] { RestartPhotoPuzzle(folder); });
}

void TfrmPhotoLibrary::RemoveSelected() {
    const TRow* row = Selected();
    // Unlike restarting, this lets problem rows through, as long as they have a folder.
    if (!row || row->Folder.empty()) return;
    const std::string folder = row->Folder;
    // Names the picture by its file name alone, "photos/cat.jpg" as "cat.jpg"; problem rows have
    // no picture path and get the general sentence.
    const QString picture = row->Picture.empty() ? QStringLiteral("Your picture is not deleted.")
                                                 : QStringLiteral("Your picture %1 is not deleted.")
                                                       .arg(QFileInfo(FromPath(row->Picture)).fileName());
    AskAndDo(QStringLiteral("Remove Puzzle"), QStringLiteral("Remove \"%1\"?").arg(FromPath(row->Name)),
             QStringLiteral("The puzzle and its progress are removed. ") + picture, QStringLiteral("Remove"),
             [folder] { RemovePhotoPuzzle(folder); });
}
