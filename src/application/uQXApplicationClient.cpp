/*
 * Runs the life cycle of a game application on one window timer. Starting and resuming enable the
 * timer, pausing and stopping disable it, and a changed state is then announced through
 * HandleNotification. Messages from outside enter through SendNotification, which turns an error
 * code left behind by the handler into ShowError.
 */
#include "application/uQXApplicationClient.h"

#include <cstdlib>

#include "framework/uQXFunc.h"

// BeforeDestroy still reaches the subclass here because delete has not begun. The deleter also
// runs when AfterCreate throws inside Create, so BeforeDestroy must cope with a half-prepared
// object.
void TQXApplicationDeleter::operator()(TQXCustomApplicationClient* Application) const {
    if (!Application) return;
    if (!Application->FDestroying) {
        Application->FDestroying = true;
        Application->BeforeDestroy();
    }
    delete Application;
}

TQXCustomApplicationClient::TQXCustomApplicationClient()
    : FTimer(Services().WindowTimers().CreateWindowTimer()) {
    FTimer->SetInterval(kTickInterval);
    FTimer->SetEnabled(false);
    FTimer->OnTimer = [this] { Tick(this); };
}

TQXCustomApplicationClient::~TQXCustomApplicationClient() {
    // No tick may reach a half-destroyed application.
    FTimer->SetEnabled(false);
    FTimer->OnTimer = nullptr;
}

void TQXCustomApplicationClient::SetProject(TQXCustomProject* Project) {
    FProject = Project;
    RegisterObjectReference(Project, "Project");
}

bool TQXCustomApplicationClient::SetObjectProperty(const std::string& name, TComponent* value) {
    if (name == "project") {
        FProject = dynamic_cast<TQXCustomProject*>(value);
        return true;
    }
    return TQXComponent::SetObjectProperty(name, value);
}

void TQXCustomApplicationClient::Tick(TObject*) {
    ++FTickCount;
}

// With OnTerminate set this returns to its caller, so code after the call still runs.
void TQXCustomApplicationClient::ShowError(int32_t Code, const std::string& Text1, const std::string& Text2) {
    Services().MessageBoxes().Error("Error",
                                    "Error : " + StandardFunc().IntToStr(Code) + "\r" + Text1 + "\r" + Text2);
    if (OnTerminate)
        OnTerminate(this);
    else
        std::exit(EXIT_FAILURE);
}

void TQXCustomApplicationClient::HandleNotification(int32_t, int32_t&, int32_t&) {
    // An override has to call this before SetErrorCode, or its error is wiped and SendNotification
    // reports nothing.
    FErrorCode = 0;
}

void TQXCustomApplicationClient::PrepareGame() {
    StandardFunc().TrimWorkingSet();
}

void TQXCustomApplicationClient::StartGame() {
    FTimer->SetEnabled(true);
    SetState(gsRunning);
}

void TQXCustomApplicationClient::PauseGame() {
    FTimer->SetEnabled(false);
    SetState(gsPaused);
}

void TQXCustomApplicationClient::ResumeGame() {
    FTimer->SetEnabled(true);
    SetState(gsRunning);
}

void TQXCustomApplicationClient::StopGame() {
    FTimer->SetEnabled(false);
    SetState(gsStopped);
}

void TQXCustomApplicationClient::ResetGame() {
    StopGame();
    FTickCount = 0;
}

void TQXCustomApplicationClient::SendNotification(int32_t Msg, int32_t& Value1, int32_t& Value2) {
    HandleNotification(Msg, Value1, Value2);
    if (FErrorCode != 0) ShowError(FErrorCode, "", "");
}

void TQXCustomApplicationClient::SetState(uint8_t S) {
    if (S == FState) return;
    // Stored before the call, so a handler that reads State sees the new value. Whatever it writes
    // to v1 and v2 is dropped.
    FState = S;
    int32_t v1 = S, v2 = 0;
    HandleNotification(QXM_NOTIFY, v1, v2);
}
