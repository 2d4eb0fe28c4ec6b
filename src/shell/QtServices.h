// The platform services on Qt: calls handed to the main thread run from the
// Qt event loop, window timers are QTimers, and message boxes go through the
// shell's dialog service.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

#include "game/DialogService.h"
#include "platform/Services.h"

// Wake posts RunPending onto the event loop of the thread the queue is bound to.
class TQtMainThreadQueue : public TMainThreadQueue {
public:
    TQtMainThreadQueue();
    ~TQtMainThreadQueue() override;

protected:
    void Wake() override;

private:
    // The receiver of the posted calls; lives on the main thread.
    std::unique_ptr<QObject> FReceiver;
};

class TQtWindowTimer : public IWindowTimer {
public:
    TQtWindowTimer();
    void SetInterval(uint32_t ms) override;
    uint32_t Interval() const override { return FInterval; }
    void SetEnabled(bool on) override;
    bool Enabled() const override { return FEnabled; }

private:
    void Restart();

    std::unique_ptr<QTimer> FTimer;
    uint32_t FInterval = 1000;
    bool FEnabled = false;
};

class TQtWindowTimerFactory : public IWindowTimerFactory {
public:
    std::unique_ptr<IWindowTimer> CreateWindowTimer() override { return std::make_unique<TQtWindowTimer>(); }
};

class TDialogMessageBoxes : public IMessageBoxes {
public:
    explicit TDialogMessageBoxes(IDialogService& Dialogs) : FDialogs(Dialogs) {}
    TModalResult Show(TMsgDlgType type, const std::string& caption, const std::string& text,
                      TMsgDlgButtons buttons) override {
        return FDialogs.ShowMessageBox(type, caption, text, buttons);
    }

private:
    IDialogService& FDialogs;
};

// Every Qt service, installed for the object's lifetime (made and dropped on
// the main thread, with the QApplication running).
class TQtServices {
public:
    explicit TQtServices(IDialogService& Dialogs);
    ~TQtServices();
    TQtServices(const TQtServices&) = delete;
    TQtServices& operator=(const TQtServices&) = delete;

    TQtMainThreadQueue MainThread;
    TQtWindowTimerFactory WindowTimers;
    TDialogMessageBoxes MessageBoxes;

private:
    TServiceSet FPrevious;
};
