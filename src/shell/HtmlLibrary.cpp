// The page library's entry point: the page functions behind the interface
// the main window calls.
#include "shell/HtmlPages.h"
#include "shell/frmHTML.h"

namespace {

// Forwards to the free functions of the same names. The leading :: is needed: without it a call
// would find the member itself and recurse.
class THtmlPages final : public IHtmlPages {
public:
    void ShowPage(std::unique_ptr<TfrmHTML>& PageWindow, const TScriptParameter& Parameter,
                  const THtmlPageContext& Context, bool& CloseHtmlAfterCommand) override {
        ::ShowPage(PageWindow, Parameter, Context, CloseHtmlAfterCommand);
    }
    void CloseHtmlPageAfterCommand(TfrmHTML* PageWindow, bool CloseHtmlAfterCommand) override {
        ::CloseHtmlPageAfterCommand(PageWindow, CloseHtmlAfterCommand);
    }
    bool HtmlEntryName(const THtmlEntryRequest& Request, std::string& Name) override {
        return ::HtmlEntryName(Request, Name);
    }
    bool IsPageWindow(const QWidget* Window) override {
        // A null Window gives false, as the cast then yields null.
        return dynamic_cast<const TfrmHTML*>(Window) != nullptr;
    }
};

} // namespace

// The C linkage keeps the name unmangled for the dlsym lookup. The object is static, so callers
// must not delete it.
extern "C" __attribute__((visibility("default"))) IHtmlPages* VelmoraHtmlPages() {
    static THtmlPages pages;
    return &pages;
}
