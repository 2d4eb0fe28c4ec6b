// A game window for game-flow tests: it records what the flow asks of it,
// runs posted calls when the test says so, and closing asks the flow as the
// real window does.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/FakeGui.h"
#include "game/GameFlow.h"
#include "game/GameWindow.h"
#include "gui/uQXGraphicEngine.h"

// Records the flow's requests; closing asks the flow as the real window does.
class TFakeGameWindow : public IGameWindow {
public:
    TGameFlow* Flow = nullptr;
    std::string Title;
    std::string Status[4];
    std::string Clock;
    bool Shown = false;
    bool Closed = false;
    bool Quitted = false;
    int Layouts = 0;
    int32_t LayoutSkin = -1;
    std::vector<std::string> Opened; // OpenAddress: target (shown as "!" + target)
    std::vector<std::pair<void*, bool>> Checks;
    std::deque<std::function<void()>> Posted;
    TFakePaintBoxParent Parent;
    TFakeTextRenderer Renderer;

    // Runs what was posted, and what that posts, until nothing is left.
    void RunPosted() {
        while (!Posted.empty()) {
            auto call = std::move(Posted.front());
            Posted.pop_front();
            call();
        }
    }

    void SetTitle(const std::string& Value) override { Title = Value; }
    void SetIcon(const std::vector<uint8_t>&) override {}
    void SetUpMenus(TJigsawProject2&) override {}
    void BuildPopupMenu(const TMenuList&) override {}
    void CheckSender(void* Sender, bool Checked) override { Checks.emplace_back(Sender, Checked); }
    void SetStatusText(int Panel, const std::string& Text) override { Status[Panel] = Text; }
    void ShowClock(const std::string& Text) override { Clock = Text; }
    void ApplyLayout(TJigsawProject2&, int32_t SkinIndex) override {
        ++Layouts;
        LayoutSkin = SkinIndex;
        GraphicEngine().SetSize(400, 300);
    }
    void SelectSkin() override {}
    TPoint Position() const override { return {10, 20}; }
    void AttachSurface() override {
        GraphicEngine().SetTextRenderer(&Renderer);
        GraphicEngine().Attach(Parent);
    }
    void ReleaseLayout() override {}
    void DetachSurface() override {
        GraphicEngine().Detach();
        GraphicEngine().SetTextRenderer(nullptr);
    }
    TPoint ClientToScreen(TPoint Point) const override { return Point; }
    void ShowWindow() override { Shown = true; }
    void HideWindow() override { Shown = false; }
    void CloseWindow() override {
        if (Closed || !Flow->CloseQuery()) return;
        Closed = true;
        Shown = false;
        Flow->Terminate();
    }
    void Quit() override { Quitted = true; }
    void Post(std::function<void()> Call) override { Posted.push_back(std::move(Call)); }
    void OpenAddress(const std::string& Target, const std::string&, bool Shown) override {
        Opened.push_back(Shown ? "!" + Target : Target);
    }
    bool OpenHelpFile(const std::string&) override { return false; }
    void ShowPage(const TScriptParameter&, const THtmlPageContext&, bool&) override {}
    void AfterCommand(bool) override {}
    void HidePage() override {}
    bool RefocusPage() override { return false; }
    bool EnterNameOnPage(const THighScorePage&, std::string&) override { return false; }
    void PrintPicture(const TBitmap32&) override { ++Prints; }
    void WriteGameExecutable(TJigsawProject2&) override {}
    int Prints = 0;
};
