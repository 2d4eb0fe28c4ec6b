// The built-in help: how the mouse and the keys play, every keyboard
// shortcut, and what the solving aids do. Shown when the package brings no
// help file the desktop can open.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

// A key (or a mouse gesture) and what it does.
struct THelpKey {
    std::string Keys;
    std::string Action;
};
// The keys the board, the view and the window handle themselves.
const std::vector<THelpKey>& BoardKeys();
// The commands' standard keys as the menus take them (StandardShortcuts),
// one row per key with the captions of the commands it runs.
std::vector<THelpKey> CommandKeys();
// The commands searched for standard keys: every number up to this one.
constexpr int32_t kLastCommandWithKeys = 255;
// The help's text (rich text): playing, the two tables of keys, the aids.
QString HelpText();

class TfrmHelp : public QDialog {
public:
    explicit TfrmHelp(QWidget* parent = nullptr);

    QLabel* lblText = nullptr;
    QPushButton* btnOk = nullptr;
};
