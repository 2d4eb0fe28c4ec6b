/*
 * Keeps the photo puzzle settings in QSettings and lets the player edit them in a dialog. The
 * dialog does not touch the store itself: a caller loads the settings, hands them to SetSettings,
 * runs the dialog and, once it is accepted, stores what Settings returns. Values pass through
 * Clamped on every one of these steps. The combo boxes show captions but carry a key or an
 * interval as item data, and that data is what gets saved. A new setting therefore needs a line in
 * loading, storing, SetSettings and Settings alike.
 */
#include "shell/frmSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "shell/GameDialog.h"

namespace {

// The names the values are stored under: after a rename the player's old value is no longer found
// and the default returns. Rotation has no name here because it uses the chooser's key from the
// header.
constexpr const char* kToleranceKey = "Settings/SnapTolerance";
constexpr const char* kBackgroundKey = "Settings/Background";
constexpr const char* kHighlightKey = "Settings/Highlight";
constexpr const char* kSoundsKey = "Settings/Sounds";
constexpr const char* kSnapAnimationKey = "Settings/SnapAnimation";
constexpr const char* kSpreadBuriedKey = "Settings/SpreadBuried";
constexpr const char* kAutosaveKey = "Settings/AutosaveMs";

QString Key(const char* key) {
    return QString::fromLatin1(key);
}

// The alpha of the colour is dropped, so the result is opaque.
QColor ColorOf(TColor32 c) {
    return QColor(RedComponent(c), GreenComponent(c), BlueComponent(c));
}

// A swatch of a colour (outlined when outline is not 0) or of a tile.
QIcon Swatch(const QColor& fill, TColor32 outline, const QImage& tile = {}) {
    QPixmap pixmap(32, 20);
    // A new QPixmap has undefined contents, so the margin around the box has to be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QRect box(1, 1, 30, 18);
    if (!tile.isNull())
        painter.fillRect(box, QBrush(tile));
    else
        painter.fillRect(box, fill);
    // Without an outline a thin, half-transparent black line still sets a pale colour off from the
    // list behind it.
    painter.setPen(QPen(outline ? ColorOf(outline) : QColor(0, 0, 0, 90), outline ? 3 : 1));
    // drawRect strokes one pixel beyond the given width and height, hence the -1. The box covers x
    // 1 to 30; a 1-pixel pen stays on those columns, and the 3-pixel outline reaches 0 to 31, just
    // filling the pixmap.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

QString IntervalText(int32_t ms) {
    // Whole seconds only, the rest is cut off: 30000 gives "Every 30 seconds", 1500 would read
    // "Every second".
    const int seconds = ms / 1000;
    if (seconds == 1) return QStringLiteral("Every second");
    if (seconds == 60) return QStringLiteral("Every minute");
    return QStringLiteral("Every %1 seconds").arg(seconds);
}

void Describe(QWidget* control, const char* name, const char* description) {
    control->setAccessibleName(QString::fromUtf8(name));
    control->setAccessibleDescription(QString::fromUtf8(description));
}

// Selects by item data, not by caption; data that no item carries selects the first item.
void SelectData(QComboBox* box, const QVariant& data) {
    const int index = box->findData(data);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

} // namespace

// Each call makes a new object owned by the caller; those in one process still see each other's
// changes, because QSettings shares what it holds for the same file.
std::unique_ptr<QSettings> PlayerSettings() {
    return std::make_unique<QSettings>(QStringLiteral("velmora-jigsaw"), QStringLiteral("velmora-jigsaw"));
}

TPhotoSettings LoadPhotoSettings(const QSettings& Stored) {
    TPhotoSettings s;
    // The fresh TPhotoSettings supplies the fallback for each missing key. Stored text that is not
    // a number becomes 0 in toInt, which is left to Clamped below.
    s.SnapTolerance = Stored.value(Key(kToleranceKey), s.SnapTolerance).toInt();
    s.Background =
        Stored.value(Key(kBackgroundKey), QString::fromLatin1(s.Background.c_str())).toString().toStdString();
    s.Highlight =
        Stored.value(Key(kHighlightKey), QString::fromLatin1(s.Highlight.c_str())).toString().toStdString();
    s.Rotation = Stored.value(Key(kChooserRotationKey), s.Rotation).toBool();
    s.Sounds = Stored.value(Key(kSoundsKey), s.Sounds).toBool();
    s.SnapAnimation = Stored.value(Key(kSnapAnimationKey), s.SnapAnimation).toBool();
    s.SpreadBuried = Stored.value(Key(kSpreadBuriedKey), s.SpreadBuried).toBool();
    s.AutosaveMs = Stored.value(Key(kAutosaveKey), s.AutosaveMs).toInt();
    return s.Clamped();
}

void StorePhotoSettings(QSettings& Stored, const TPhotoSettings& Settings) {
    const TPhotoSettings s = Settings.Clamped();
    Stored.setValue(Key(kToleranceKey), s.SnapTolerance);
    Stored.setValue(Key(kBackgroundKey), QString::fromStdString(s.Background));
    Stored.setValue(Key(kHighlightKey), QString::fromStdString(s.Highlight));
    Stored.setValue(Key(kChooserRotationKey), s.Rotation);
    Stored.setValue(Key(kSoundsKey), s.Sounds);
    Stored.setValue(Key(kSnapAnimationKey), s.SnapAnimation);
    Stored.setValue(Key(kSpreadBuriedKey), s.SpreadBuried);
    Stored.setValue(Key(kAutosaveKey), s.AutosaveMs);
    // Writes the file now instead of waiting for the event loop or the destructor.
    Stored.sync();
}

TfrmSettings::TfrmSettings(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Settings"));
    setAccessibleDescription(QStringLiteral("How photo puzzles look, sound and keep their progress"));

    spnTolerance = new QSpinBox(this);
    spnTolerance->setRange(TPhotoSettings::kMinTolerance, TPhotoSettings::kMaxTolerance);
    spnTolerance->setSingleStep(5);
    spnTolerance->setSuffix(QStringLiteral(" % of a piece side"));
    Describe(spnTolerance, "Snap tolerance",
             "How near its place a piece must be dropped to snap in, in percent of a piece's side");

    cbBackground = new QComboBox(this);
    for (const TBackgroundChoice& c : BackgroundChoices()) {
        const TBitmap32 tile = BackgroundTile(c, 48);
        // A choice without a tile is listed with its caption and no icon.
        const QIcon icon = tile.Empty() ? QIcon() : Swatch(ColorOf(c.Color), 0, ImageFromBitmap(tile));
        cbBackground->addItem(icon, QString::fromUtf8(c.Caption), QString::fromLatin1(c.Key));
    }
    Describe(cbBackground, "Background", "The colour or texture behind the pieces");

    cbHighlight = new QComboBox(this);
    for (const THighlightChoice& c : HighlightChoices())
        cbHighlight->addItem(Swatch(ColorOf(c.Color), c.Outline), QString::fromUtf8(c.Caption),
                             QString::fromLatin1(c.Key));
    Describe(cbHighlight, "Marking colour",
             "The colour marked pieces are shown in; every choice stays distinct with colour blindness");

    chkRotation = new QCheckBox(QStringLiteral("Turn pieces in new puzzles"), this);
    chkRotation->setAccessibleDescription(
        QStringLiteral("Whether the chooser of a new puzzle starts with rotation on"));
    chkSounds = new QCheckBox(QStringLiteral("Play sounds"), this);
    chkSounds->setAccessibleDescription(
        QStringLiteral("The sounds of picking up, turning and joining pieces"));
    chkSnapAnimation = new QCheckBox(QStringLiteral("Snap animation"), this);
    chkSnapAnimation->setAccessibleDescription(
        QStringLiteral("Pieces that join light up briefly where they meet"));
    chkSpreadBuried = new QCheckBox(QStringLiteral("Move buried pieces aside"), this);
    chkSpreadBuried->setAccessibleDescription(
        QStringLiteral("A piece dropped over most of a loose piece moves that piece out from under it"));

    cbAutosave = new QComboBox(this);
    for (int32_t ms : AutosaveIntervals())
        cbAutosave->addItem(IntervalText(ms), ms);
    Describe(cbAutosave, "Save progress",
             "How often a puzzle in play is saved while pieces move; it is always saved on exit");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Snap tolerance:"), spnTolerance);
    form->addRow(QStringLiteral("&Background:"), cbBackground);
    form->addRow(QStringLiteral("&Marking colour:"), cbHighlight);
    form->addRow(QStringLiteral("Rotation:"), chkRotation);
    form->addRow(QStringLiteral("Sounds:"), chkSounds);
    form->addRow(QStringLiteral("Joining:"), chkSnapAnimation);
    form->addRow(QStringLiteral("Dropping:"), chkSpreadBuried);
    form->addRow(QStringLiteral("Save &progress:"), cbAutosave);

    lblNote = new QLabel(QStringLiteral("These settings are for photo puzzles. Game packages keep their own "
                                        "rules for snapping, turning, the clock and scores."),
                         this);
    lblNote->setWordWrap(true);

    btnBox = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    // The ampersand only marks the shortcut letter and is not drawn, so it is left out of the
    // measured width. text() returns a copy, so the button keeps its shortcut.
    for (QAbstractButton* button : btnBox->buttons())
        // room for the text with a substitute font that runs wider
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text().remove('&')) + 24);
    connect(btnBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(btnBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This button triggers neither accepted nor rejected, so it needs its own connection. It only
    // resets the controls: the window stays open and Cancel still discards the change.
    connect(btnBox->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            [this] { SetSettings(TPhotoSettings{}); });

    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(lblNote);
    column->addWidget(btnBox);
    // Ties the window to the size its contents ask for; the player cannot resize it.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // Runs after the combo boxes are filled, since it selects among their items; Settings then
    // gives usable values even if the caller never calls SetSettings.
    SetSettings(TPhotoSettings{});
}

void TfrmSettings::SetSettings(const TPhotoSettings& Settings) {
    const TPhotoSettings s = Settings.Clamped();
    spnTolerance->setValue(s.SnapTolerance);
    SelectData(cbBackground, QString::fromStdString(s.Background));
    SelectData(cbHighlight, QString::fromStdString(s.Highlight));
    chkRotation->setChecked(s.Rotation);
    chkSounds->setChecked(s.Sounds);
    chkSnapAnimation->setChecked(s.SnapAnimation);
    chkSpreadBuried->setChecked(s.SpreadBuried);
    // an interval the list does not offer shows as the nearest longer one
    int index = cbAutosave->count() - 1;
    // Walks from the last item to the first and relies on the intervals being in ascending order.
    // With 5000, 10000 and 30000 on offer, 7000 passes 30000 and 10000 and stops moving there, so
    // 10000 is shown. A value longer than all of them keeps the last item.
    for (int i = cbAutosave->count() - 1; i >= 0; --i)
        if (cbAutosave->itemData(i).toInt() >= s.AutosaveMs) index = i;
    cbAutosave->setCurrentIndex(index);
}

// Reads the controls, not what was last set: an interval that was shown as a longer one comes back
// as that longer one.
TPhotoSettings TfrmSettings::Settings() const {
    TPhotoSettings s;
    s.SnapTolerance = spnTolerance->value();
    s.Background = cbBackground->currentData().toString().toStdString();
    s.Highlight = cbHighlight->currentData().toString().toStdString();
    s.Rotation = chkRotation->isChecked();
    s.Sounds = chkSounds->isChecked();
    s.SnapAnimation = chkSnapAnimation->isChecked();
    s.SpreadBuried = chkSpreadBuried->isChecked();
    s.AutosaveMs = cbAutosave->currentData().toInt();
    return s.Clamped();
}
