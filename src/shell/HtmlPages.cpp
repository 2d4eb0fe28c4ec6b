#include "shell/HtmlPages.h"

#include <QCoreApplication>
#include <QOpenGLContext>

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/DataPaths.h"

// Set by the build from the install layout (see cmake/packaging.cmake).
#ifndef VELMORA_LIB_DIR
#define VELMORA_LIB_DIR "/usr/local/lib/velmora-jigsaw"
#endif
#ifndef VELMORA_BIN_TO_LIB
#define VELMORA_BIN_TO_LIB "../lib/velmora-jigsaw"
#endif

// QtGui's own (not public) setter of the context every other one shares.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

IHtmlPages* gPages = nullptr;

// The web engine needs the global share context. Linked into the program,
// it would have it made when the application starts (and pay the OpenGL
// set-up even without a page); opened later, it is made here, just before.
void ShareOpenGLContexts() {
    if (QOpenGLContext::globalShareContext()) return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    qt_gl_set_global_share_context(context);
}

IHtmlPages* EntryOf(void* handle) {
    using TEntry = IHtmlPages* (*)();
    auto entry = reinterpret_cast<TEntry>(::dlsym(handle, "VelmoraHtmlPages"));
    return entry ? entry() : nullptr;
}

// Already part of the process (a program linked with it, as the tests are).
void* Resident() {
    return ::dlopen(kHtmlPagesLibrary, RTLD_NOW | RTLD_NOLOAD);
}

IHtmlPages* OpenPages() {
    namespace fs = std::filesystem;
    void* handle = Resident();
    std::string errors;
    if (!handle) {
        ShareOpenGLContexts();
        const std::string exe = RunningExecutableFolder();
        const std::vector<std::string> folders{
            exe, (fs::path(exe) / VELMORA_BIN_TO_LIB).lexically_normal().string(), VELMORA_LIB_DIR};
        for (const std::string& folder : folders) {
            const std::string path = (fs::path(folder) / kHtmlPagesLibrary).string();
            std::error_code ec;
            if (!fs::is_regular_file(path, ec)) continue;
            // RTLD_NOW: a library that does not fit this player fails here,
            // not in the middle of a page
            handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle) break;
            if (const char* e = ::dlerror()) errors += std::string("; ") + e;
        }
    }
    if (!handle)
        throw std::runtime_error(std::string("The HTML page library ") + kHtmlPagesLibrary +
                                 " cannot be opened" + (errors.empty() ? ": not found" : errors));
    IHtmlPages* pages = EntryOf(handle);
    if (!pages)
        throw std::runtime_error(std::string("The HTML page library ") + kHtmlPagesLibrary +
                                 " is not usable");
    // never closed: its windows and the engine live until the process ends
    return pages;
}

} // namespace

IHtmlPages& HtmlPages() {
    if (!gPages) gPages = OpenPages();
    return *gPages;
}

IHtmlPages* LoadedHtmlPages() {
    if (!gPages)
        if (void* handle = Resident()) gPages = EntryOf(handle);
    return gPages;
}
