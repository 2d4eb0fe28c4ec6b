/*
 * Shows a frameless window whose text and bar are moved by SetProgress while the caller is busy
 * with the work.
 */
#include "shell/uDlgProgressInfo.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

TfrmProgressInfo::TfrmProgressInfo(QWidget* parent)
    : TGameDialog("Creating Pieces Data...", 406, 57, parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    lblInfo = new QLabel(QStringLiteral("Building ..."), this);
    QFont bold = DefaultDialogFont();
    bold.setBold(true);
    lblInfo->setFont(bold);
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setGeometry(12, 8, 382, 16);
    pbProgress = new QProgressBar(this);
    pbProgress->setGeometry(10, 30, 385, 18);
    pbProgress->setRange(0, 100);
    pbProgress->setTextVisible(false);
    CenterOnScreen(this);
}

void TfrmProgressInfo::SetProgress(const std::string& text, int percent) {
    lblInfo->setText(FromWindows1252(text));
    pbProgress->setValue(std::clamp(percent, 0, 100));
    // repaint() paints before it returns, whereas update() would wait for the event loop, which
    // does not run while the caller works.
    if (isVisible()) repaint();
}
