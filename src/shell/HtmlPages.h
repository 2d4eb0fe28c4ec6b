// The HTML page window lives in a library of its own together with the web
// engine it needs. The player opens that library the first time a page is
// shown, so a game without pages never loads the engine: neither its start-up
// cost nor its memory.
#pragma once

#include <memory>
#include <string>

class QWidget;
class TfrmHTML;
class TScriptParameter;
struct THtmlPageContext;
struct THtmlEntryRequest;

// What the main window calls of the page library (see shell/frmHTML.h for
// what each does).
class IHtmlPages {
public:
    virtual ~IHtmlPages() = default;
    virtual void ShowPage(std::unique_ptr<TfrmHTML>& PageWindow, const TScriptParameter& Parameter,
                          const THtmlPageContext& Context, bool& CloseHtmlAfterCommand) = 0;
    virtual void CloseHtmlPageAfterCommand(TfrmHTML* PageWindow, bool CloseHtmlAfterCommand) = 0;
    virtual bool HtmlEntryName(const THtmlEntryRequest& Request, std::string& Name) = 0;
    // Whether the window is a page window (of any kind).
    virtual bool IsPageWindow(const QWidget* Window) = 0;
};

// The library's entry point, looked up by this name.
extern "C" IHtmlPages* VelmoraHtmlPages();

// The file name of the library.
inline constexpr const char* kHtmlPagesLibrary = "libvelmora-pages.so";

// The page library, opened on first use: beside the running executable,
// then in the installed library folder. std::runtime_error naming the
// reason when it cannot be opened.
IHtmlPages& HtmlPages();
// The page library if it is part of the process already, else nullptr
// (no page window can exist then).
IHtmlPages* LoadedHtmlPages();
