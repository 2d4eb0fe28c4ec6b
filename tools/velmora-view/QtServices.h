// The platform services the viewer gives the game: window timers on QTimer,
// a main-thread queue served by the Qt event loop, and Qt message boxes.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>

#include <memory>
#include <string>

#include "platform/Services.h"

// Keeps the wanted state in FEnabled and FInterval and derives the running QTimer from them in
// Apply. An interval of 0 stops the timer but leaves Enabled() true, so setting a non-zero
// interval later starts it again.
class QtWindowTimer : public IWindowTimer {
public:
    QtWindowTimer() {
        // Qt's default coarse timers may drift by about five percent of the interval.
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(int(FInterval));
        // OnTimer is looked up at each timeout, so it can be set or replaced after construction.
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (OnTimer) OnTimer();
        });
    }
    void SetInterval(uint32_t ms) override {
        FInterval = ms;
        // Must come before Apply, because start() without an argument uses the interval stored in
        // the QTimer.
        FTimer.setInterval(int(ms));
        Apply();
    }
    uint32_t Interval() const override { return FInterval; }
    void SetEnabled(bool on) override {
        FEnabled = on;
        Apply();
    }
    bool Enabled() const override { return FEnabled; }

private:
    // A fresh period on every change; an interval of 0 never fires.
    void Apply() {
        if (FEnabled && FInterval > 0)
            FTimer.start();
        else
            FTimer.stop();
    }
    QTimer FTimer;
    uint32_t FInterval = 1000;
    bool FEnabled = false;
};

class QtWindowTimerFactory : public IWindowTimerFactory {
public:
    std::unique_ptr<IWindowTimer> CreateWindowTimer() override { return std::make_unique<QtWindowTimer>(); }
};

// Made on the GUI thread; posted calls run from the Qt event loop.
class QtMainThread : public TMainThreadQueue {
protected:
    // With qApp as context and a queued connection, RunPending runs on the GUI thread in a later
    // turn of the event loop, not inside the call that woke it. The QApplication must therefore
    // exist by then.
    void Wake() override {
        QMetaObject::invokeMethod(
            qApp, [this] { RunPending(); }, Qt::QueuedConnection);
    }
};

class QtMessageBoxes : public IMessageBoxes {
public:
    // Blocks until the box is closed, but exec() runs its own event loop, so timers and queued
    // calls keep firing meanwhile. Caption and text must be UTF-8, which is what fromStdString
    // expects.
    TModalResult Show(TMsgDlgType type, const std::string& caption, const std::string& text,
                      TMsgDlgButtons buttons) override {
        QMessageBox::Icon icon = QMessageBox::Information;
        switch (type) {
        case TMsgDlgType::mtWarning:
            icon = QMessageBox::Warning;
            break;
        case TMsgDlgType::mtError:
            icon = QMessageBox::Critical;
            break;
        case TMsgDlgType::mtConfirmation:
            icon = QMessageBox::Question;
            break;
        case TMsgDlgType::mtInformation:
            break;
        }
        // OK alone is the default for any button set not matched below.
        QMessageBox::StandardButtons set = QMessageBox::Ok;
        if (buttons == TMsgDlgButtons::mbOKCancel) set = QMessageBox::Ok | QMessageBox::Cancel;
        if (buttons == TMsgDlgButtons::mbYesNo) set = QMessageBox::Yes | QMessageBox::No;
        if (buttons == TMsgDlgButtons::mbYesNoCancel)
            set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), set);
        switch (box.exec()) {
        case QMessageBox::Ok:
            return TModalResult::mrOk;
        case QMessageBox::Cancel:
            return TModalResult::mrCancel;
        case QMessageBox::Yes:
            return TModalResult::mrYes;
        case QMessageBox::No:
            return TModalResult::mrNo;
        default:
            return TModalResult::mrNone;
        }
    }
};
