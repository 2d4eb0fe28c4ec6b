#include "shell/frmProgressInfo.h"

#include <QCoreApplication>
#include <QEvent>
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
    pbProgress->setAccessibleName(QStringLiteral("Progress"));
    CenterOnScreen(this);
}

void TfrmProgressInfo::SetProgress(const std::string& text, int percent) {
    const QString shown = FromWindows1252(text);
    const int value = std::clamp(percent, 0, 100);
    if (shown == lblInfo->text() && value == pbProgress->value()) return;
    lblInfo->setText(shown);
    // QProgressBar::setValue repaints at once; the bar is only marked here
    // and painted with the rest below
    pbProgress->setUpdatesEnabled(false);
    pbProgress->setValue(value);
    pbProgress->setUpdatesEnabled(true);
    if (!isVisible()) return;
    // The pieces are built without the event loop running: what is marked
    // is painted now, but at most every 30 ms (a build reports every piece).
    if (FLastPaint.isValid() && FLastPaint.elapsed() < kPaintInterval) return;
    FLastPaint.start();
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}
