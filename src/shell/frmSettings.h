// "Settings": what a player sets for photo puzzles (snap tolerance,
// background, marking colour, the chooser's rotation default, sounds, the
// snap animation, moving buried pieces aside, how often progress is saved), and how the player keeps them
// with QSettings.
#pragma once

#include <QDialog>
#include <QSettings>

#include <memory>

#include "game/PhotoSettings.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QSpinBox;

// The player's settings file: QSettings of organisation and application
// "velmora-jigsaw" (the photo chooser keeps its last choice there too).
std::unique_ptr<QSettings> PlayerSettings();
// The photo chooser's remembered rotation, which is also the rotation
// default the Settings window shows.
constexpr const char* kChooserRotationKey = "PhotoChooser/Rotation";

// The settings as stored, clamped; defaults for what is missing or unknown.
TPhotoSettings LoadPhotoSettings(const QSettings& Stored);
// Choices are stored by their keys; the rotation default is the chooser's
// own remembered choice, so that either place changes it.
void StorePhotoSettings(QSettings& Stored, const TPhotoSettings& Settings);

class TfrmSettings : public QDialog {
public:
    explicit TfrmSettings(QWidget* parent = nullptr);

    void SetSettings(const TPhotoSettings& Settings);
    TPhotoSettings Settings() const;

    QSpinBox* spnTolerance = nullptr;
    QComboBox* cbBackground = nullptr;
    QComboBox* cbHighlight = nullptr;
    QCheckBox* chkRotation = nullptr;
    QCheckBox* chkSounds = nullptr;
    QCheckBox* chkSnapAnimation = nullptr;
    QCheckBox* chkSpreadBuried = nullptr;
    QComboBox* cbAutosave = nullptr;
    QLabel* lblNote = nullptr;
    QDialogButtonBox* btnBox = nullptr;
};
