// The built-in help: how the mouse and the keys play, and what the solving
// aids do. Shown when the package brings no help file the desktop can open.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TfrmHelp : public QDialog {
public:
    explicit TfrmHelp(QWidget* parent = nullptr);

    QLabel* lblText = nullptr;
    QPushButton* btnOk = nullptr;
};
