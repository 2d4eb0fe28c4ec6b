/*
 * Shows a local HTML page in a window and turns clicks on its links and buttons into game
 * commands. Navigate loads the page, PageLoaded has an injected script measure it, and SetUpPage
 * sizes the window, fills in placeholders and hooks the clicks. A click returns over the web
 * channel to THTMLEventSink, and HandleClick acts on it only after recent user input in the view.
 * FGeneration ties an asynchronous answer to the navigation that asked for it. The form's fields
 * are set before Navigate, as the placeholders are read once the page has loaded.
 */
#include "shell/frmHTML.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "framework/uQXFunc.h"
#include "package/HighScore.h"
#include "package/PackageSource.h"
#include "shell/PageFolder.h"
#include "shell/QtTextRenderer.h"
#include "sound/uQXTemporaryFile.h" // ParseCommaText

namespace {

// Our scripts run in a world of their own, so page scripts cannot reach the
// channel to the command handler.
constexpr quint32 kOwnWorld = QWebEngineScript::ApplicationWorld;

// The page side: measuring, filling in placeholders and reporting clicks.
const char* const kPageScript = R"JS(
(function () {
  if (window.__velmora) return;
  var host = null, pending = [];
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.host;
    pending.forEach(function (e) { host.click(e); });
    pending = [];
  });
  function send(e) { if (host) host.click(e); else pending.push(e); }
  function entryName() {
    var inputs = document.getElementsByTagName('input');
    for (var i = 0; i < inputs.length; ++i)
      if (inputs[i].type === 'text' && inputs[i].name === 'HIGHSCORE_ENTRY_NAME') return inputs[i].value;
    return '';
  }
  var inputButtons = { button: 1, submit: 1, reset: 1, image: 1 };
  function tagOf(el) { return el && el.tagName ? el.tagName.toUpperCase() : ''; }
  function onClick(ev) {
    // the page never navigates or submits by itself
    ev.preventDefault();
    // a click the page's own script made (el.click(), a timer) is no action
    if (!ev.isTrusted) return;
    if (ev.__velmoraSeen) return; // a button inside a link: one report
    ev.__velmoraSeen = true;
    var el = ev.target;
    if (el && el.nodeType !== 1) el = el.parentElement;
    var tag = tagOf(el);
    // whatever lies inside a link or button (a picture, a badge on a card)
    // acts as the nearest one around it
    if (tag !== 'A' && tag !== 'BUTTON' && tag !== 'INPUT' && el && el.closest) {
      var owner = el.closest('a, button');
      if (owner) { el = owner; tag = tagOf(owner); }
    }
    var report = { kind: 'none', text: '', target: '', entryForm: false, entryName: entryName() };
    if (tag === 'A') {
      report.kind = 'link';
      report.text = typeof el.href === 'string' ? el.href : (el.getAttribute('href') || '');
      report.target = el.getAttribute('target') || '';
    } else if (tag === 'BUTTON') {
      report.kind = 'button';
      report.text = el.getAttribute('name') || '';
      report.target = el.getAttribute('value') || '';
    } else if (tag === 'INPUT' && inputButtons[(el.type || '').toLowerCase()]) {
      report.kind = 'input';
      report.entryForm = !!document.querySelector('form[name="ACT_NEW_HIGHSCORE_ENTRY"]');
    }
    send(report);
  }
  function margins(cs, a, b) { return (parseFloat(cs[a]) || 0) + (parseFloat(cs[b]) || 0); }
  function replaceTexts(pairs) {
    if (!document.body || !pairs.length) return;
    var values = {};
    var alternatives = pairs.map(function (p) {
      values[p[0].toUpperCase()] = p[1];
      return p[0].replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    });
    // one pass over the text: what was inserted is never searched again
    var re = new RegExp(alternatives.join('|'), 'gi');
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null);
    var nodes = [];
    while (walker.nextNode()) nodes.push(walker.currentNode);
    nodes.forEach(function (n) {
      var parent = tagOf(n.parentNode);
      if (parent === 'SCRIPT' || parent === 'STYLE') return;
      var s = n.nodeValue, out = '', last = 0, m, changed = false;
      re.lastIndex = 0;
      while ((m = re.exec(s)) !== null) {
        out += s.slice(last, m.index) + values[m[0].toUpperCase()];
        last = re.lastIndex;
        changed = true;
      }
      if (changed) n.nodeValue = out + s.slice(last);
    });
  }
  window.__velmora = {
    measure: function () {
      var b = document.body;
      if (!b) return { w: 0, h: 0, title: document.title || '' };
      var cs = getComputedStyle(b);
      // what the page needs, not the view it is in: text wraps at the
      // window's width, only wider content makes the page wider
      var oldWidth = b.style.width, oldHeight = b.style.height;
      b.style.width = 'fit-content';
      b.style.height = 'max-content';
      var r = b.getBoundingClientRect();
      var w = Math.ceil(r.width + margins(cs, 'marginLeft', 'marginRight'));
      var h = Math.ceil(r.height + margins(cs, 'marginTop', 'marginBottom'));
      b.style.width = oldWidth;
      b.style.height = oldHeight;
      return { w: w, h: h, title: document.title || '' };
    },
    setUp: function (hideX, hideY, pairs) {
      var b = document.body;
      if (b) {
        if (hideX) b.style.overflowX = 'hidden';
        if (hideY) b.style.overflowY = 'hidden';
      }
      var els = document.querySelectorAll('a, button, input');
      for (var i = 0; i < els.length; ++i) {
        var e = els[i];
        if (tagOf(e) === 'INPUT' && !inputButtons[(e.type || '').toLowerCase()]) continue;
        e.addEventListener('click', onClick);
      }
      replaceTexts(pairs);
      return true;
    }
  };
})();
)JS";

// Reads Qt's own client code for the web channel from the resources. The page script creates a
// QWebChannel, which this code defines. If the resource does not open, the result is empty.
QString ChannelScript() {
    QFile file(":/qtwebchannel/qwebchannel.js");
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Read once, when the engine starts: before the first profile exists.
void PrepareWebEngineEnvironment() {
    // Chromium refuses to start as root with its sandbox on.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // WebRTC talks UDP past every request filter; without a proxy this
    // policy leaves it no way out at all.
    static const QByteArray noWebRtc = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";
    // Flags already in the environment are kept and the policy is added once. With nothing set,
    // trimmed removes the blank that the join would leave in front.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains(noWebRtc)) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " " + noWebRtc).trimmed());
}

// A user's click or key that can activate a link or a button.
bool IsActivatingInput(const QEvent& Event) {
    // Spontaneous events come from the window system; an event that program code makes and sends
    // does not count as the user's.
    if (!Event.spontaneous()) return false;
    // The release counts rather than the press, since the page fires its click when the button
    // goes up.
    if (Event.type() == QEvent::MouseButtonRelease)
        return static_cast<const QMouseEvent&>(Event).button() == Qt::LeftButton;
    if (Event.type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent&>(Event).key();
        return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    }
    return false;
}

// How long a click or key of the user may take to come back from the page
// as an action: the page's renderer is a process of its own.
constexpr qint64 kUserInputMs = 5000;

} // namespace

// The view's filter of requests: files inside the page folder go through,
// the rest is refused and noted.
class THtmlRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    void SetFolder(const QString& Folder) {
        QMutexLocker lock(&FMutex);
        FFolder = Folder;
    }
    bool Allowed(const QUrl& Url) const {
        const QString scheme = Url.scheme().toLower();
        // the error page and blank pages are made here, not fetched
        if (scheme == "data" || scheme == "about") return true;
        // A file URL may have an empty host or localhost; another host would name a file on a
        // different machine.
        if (scheme != "file" ||
            !(Url.host().isEmpty() || Url.host().compare("localhost", Qt::CaseInsensitive) == 0))
            return false;
        QMutexLocker lock(&FMutex);
        return InsideFolder(FFolder, Url.toLocalFile());
    }
    void Refused(const QUrl& Url) {
        QMutexLocker lock(&FMutex);
        FBlocked.append(Url.toString());
    }
    void interceptRequest(QWebEngineUrlRequestInfo& Info) override {
        if (Allowed(Info.requestUrl())) return;
        Info.block(true);
        Refused(Info.requestUrl());
    }
    QStringList Blocked() const {
        QMutexLocker lock(&FMutex);
        return FBlocked;
    }

private:
    // Guards FFolder and FBlocked, which the window sets and reads while requests are being
    // checked. Allowed and Refused each lock it themselves and it is not recursive, so neither may
    // be called while it is held.
    mutable QMutex FMutex;
    QString FFolder; // real path; empty: nothing is a page file
    QStringList FBlocked;
};

namespace {

class THtmlPage : public QWebEnginePage {
public:
    THtmlPage(QWebEngineProfile* Profile, THtmlRequestFilter& Filter, QObject* Parent)
        : QWebEnginePage(Profile, Parent), FFilter(Filter) {}

protected:
    bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override {
        // clicks and submissions are the page's actions, never navigations
        if (Type == NavigationTypeLinkClicked || Type == NavigationTypeFormSubmitted) return false;
        // A main-frame load has to be of the typed kind, which is what load() produces. A script
        // in the page therefore cannot move the window to another page, not even to one in the
        // same folder. A subframe just has to pass the filter.
        const bool allowed = FFilter.Allowed(Url) && (!IsMainFrame || Type == NavigationTypeTyped);
        if (!allowed) FFilter.Refused(Url);
        return allowed;
    }
    // A null page refuses the request for a new window.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    THtmlRequestFilter& FFilter;
};

// The key of the high-score placeholders and the current values.
std::vector<std::pair<std::string, std::string>> Placeholders(const TfrmHTML& Form) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (Form.HighScore) {
        for (int i = 0; i < kHighScorePlaces; ++i) {
            const THighScoreData e = Form.HighScore->GetEntry(Form.Level, i);
            // No key may be the start of a later one. The page script joins the keys in this order
            // into one expression, and the first alternative that matches wins. A place therefore
            // needs a single digit: HIGHSCORE_NAME_1 would also match the start of
            // HIGHSCORE_NAME_10.
            const std::string digit = std::to_string(i);
            // A time of -1 marks a free place. It gets a blank as its value, so that the
            // placeholder's own text disappears from the page.
            pairs.emplace_back("HIGHSCORE_NAME_" + digit, e.Time == -1 || e.Name.empty() ? " " : e.Name);
            pairs.emplace_back("HIGHSCORE_TIME_" + digit, e.Time == -1 ? " " : ClockText(e.Time));
        }
    }
    pairs.emplace_back("CURRENT_TIME", ClockText(Form.TimerCount));
    pairs.emplace_back("CURRENT_BITMAP_NAME", Form.CurrentBitmapName);
    pairs.emplace_back("CURRENT_NAME", Form.CurrentName);
    return pairs;
}

QString HtmlEscaped(const std::string& Text) {
    return QStringFromWindows1252(Text).toHtmlEscaped();
}

// Converts the whole text or throws EConvertError. strtoll stops at the first character it cannot
// use, so the end pointer is compared with the end of the text: for 12x it stops after two of
// three characters, and the text is refused. Values outside 32 bits are refused as well.
int32_t StrToInt(const std::string& Text) {
    const char* begin = Text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would make a good
    // number fail.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    // surrounding blanks are not part of a number
    if (Text.empty() || end != begin + Text.size() || errno == ERANGE || value < INT32_MIN ||
        value > INT32_MAX || Text[0] == ' ' || Text[0] == '\t')
        throw EConvertError("'" + Text + "' is not a valid integer value");
    return int32_t(value);
}

} // namespace

// ---------------------------------------------------------------- the sink

THTMLEventSink::THTMLEventSink(TfrmHTML& Form) : FForm(Form) {}

// The page script calls this by name as host.click, so a rename on one side breaks the clicks
// without a compile error.
void THTMLEventSink::click(const QJsonObject& Event) {
    FForm.HandleClick(Event);
}

// ---------------------------------------------------------------- the window

TfrmHTML::TfrmHTML(QWidget* Parent) : QDialog(Parent) {
    PrepareWebEngineEnvironment();
    setWindowTitle("HTML");
    resize(600, 400);

    FProfile = std::make_unique<QWebEngineProfile>(); // off the record: nothing kept on disk
    FFilter = std::make_unique<THtmlRequestFilter>();
    // The profile does not own the interceptor, so FFilter has to live until the profile is gone.
    FProfile->setUrlRequestInterceptor(FFilter.get());
    QWebEngineScript script;
    script.setName("velmora-page");
    // The channel client comes first, because the page script uses QWebChannel as soon as it runs.
    script.setSourceCode(ChannelScript() + "\n" + QString::fromUtf8(kPageScript));
    // Runs ahead of the page's own scripts. The document has no body yet, so the script just
    // defines its functions here, and measuring waits for loadFinished.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(kOwnWorld);
    script.setRunsOnSubFrames(false);
    FProfile->scripts()->insert(script);

    FView = new QWebEngineView(this);
    FPage = new THtmlPage(FProfile.get(), *FFilter, FView);
    QWebEngineSettings* settings = FPage->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Off, this would also refuse the page its own pictures and style
    // sheets; the request filter keeps every load inside the page folder.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    FView->setPage(FPage);

    FSink = std::make_unique<THTMLEventSink>(*this);
    FChannel = std::make_unique<QWebChannel>();
    // The page script looks the object up under this name, as channel.objects.host.
    FChannel->registerObject("host", FSink.get());
    // This has to be the world the script is installed in; in another one the script would find no
    // channel transport.
    FPage->setWebChannel(FChannel.get(), kOwnWorld);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FView);

    QObject::connect(FPage, &QWebEnginePage::loadFinished, this, [this](bool ok) { PageLoaded(ok); });
    // the view's input widgets come and go with its renderer: watch them all
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

TfrmHTML::~TfrmHTML() {
    // Comes first, so that no application event reaches this window while its members are taken
    // apart.
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    // the page goes before the profile it runs in
    delete FView;
    // The page is a child of the view and was deleted with it, so both pointers are cleared.
    FView = nullptr;
    FPage = nullptr;
    // The page uses the channel without owning it, so the channel goes after the page.
    FChannel.reset();
    FProfile.reset();
}

QWebEnginePage* TfrmHTML::Page() const {
    return FPage;
}

QStringList TfrmHTML::BlockedRequests() const {
    return FFilter->Blocked();
}

void TfrmHTML::Navigate(const std::string& Path) {
    // Raised before anything else, so that answers still on their way for the previous page are
    // dropped.
    ++FGeneration;
    // hideEvent may have frozen the page, and a frozen page runs no scripts, so it could not be
    // measured after the load.
    if (FPage->lifecycleState() != QWebEnginePage::LifecycleState::Active)
        FPage->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    const QString file = QString::fromStdString(Path);
    // Without a page folder, the file's own directory becomes the limit.
    const QString folder =
        RealFolder(PageFolder.empty() ? QFileInfo(file).absolutePath().toStdString() : PageFolder);
    // Set ahead of the load, because the filter checks the page and what it pulls in against this
    // folder.
    FFilter->SetFolder(folder);
    if (Path != "about:blank" && !InsideFolder(folder, file)) {
        const QString html = "<html><head><title>Error Loading</title></head><body>URL:<b>" +
                             HtmlEscaped(Path) + "</b> cannot be found.</body></html>";
        // setHtml ends in loadFinished too, so the error page is measured and set up like any
        // other.
        FPage->setHtml(html, QUrl("about:blank"));
        return;
    }
    if (Path == "about:blank") {
        FPage->load(QUrl("about:blank"));
        return;
    }
    FPage->load(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

// The load's success flag is ignored: the window is also set up for a page that failed to load.
void TfrmHTML::PageLoaded(bool) {
    // The script's answer arrives later. By then the window may be destroyed or another Navigate
    // may have started, so the callback checks the guarded pointer and this number before it goes
    // on.
    const uint64_t generation = FGeneration;
    QPointer<TfrmHTML> self(this);
    FPage->runJavaScript("window.__velmora ? window.__velmora.measure() : null", kOwnWorld,
                         [self, generation](const QVariant& result) {
                             if (!self || generation != self->FGeneration) return;
                             // Without the page script the answer is null and the map empty, which
                             // SetUpPage reads as a page of 0 by 0.
                             self->SetUpPage(generation, result.toMap());
                         });
}

// Grows the window to hold the page, up to the screen's size, and hides a scroll bar where the
// page is smaller than the window. On a 1920 by 1080 screen, a 600 by 400 window with a page of
// 800 by 300 becomes 800 by 400. HideY is then true, as 300 < 400, while HideX is false, as 800 <
// 800 does not hold.
void TfrmHTML::FitWindowToPage(int W, int H, bool& HideX, bool& HideY) {
    // Without a screen the page's size is its own limit, so the window takes exactly that size.
    const QSize screenSize = screen() ? screen()->geometry().size() : QSize(W, H);
    int width = this->width(), height = this->height();
    if (W >= screenSize.width())
        width = screenSize.width();
    else if (width < W)
        width = W;
    if (H >= screenSize.height())
        height = screenSize.height();
    else if (height < H)
        height = H;
    if (width != this->width() || height != this->height()) resize(width, height);
    // the view fills the window
    HideX = W < width;
    HideY = H < height;
}

void TfrmHTML::SetUpPage(uint64_t Generation, const QVariantMap& Measure) {
    bool hideX = false, hideY = false;
    FitWindowToPage(Measure.value("w").toInt(), Measure.value("h").toInt(), hideX, hideY);
    setWindowTitle(Measure.value("title").toString());
    // a page without a title still names its window
    setAccessibleName(windowTitle().isEmpty() ? QStringLiteral("Page") : windowTitle());

    // The pairs travel as JSON, so a quote or backslash in a player's name cannot end a string in
    // the script early.
    QJsonArray pairs;
    for (const auto& [text, value] : Placeholders(*this))
        pairs.append(QJsonArray{QString::fromStdString(text), QStringFromWindows1252(value)});
    // All three values go into one arg call, which replaces its markers in a single pass, so a
    // percent sign with a digit in a name stays as it is.
    const QString call = QString("window.__velmora.setUp(%1, %2, %3)")
                             .arg(hideX ? "true" : "false", hideY ? "true" : "false",
                                  QString::fromUtf8(QJsonDocument(pairs).toJson(QJsonDocument::Compact)));
    QPointer<TfrmHTML> self(this);
    FPage->runJavaScript(call, kOwnWorld, [self, Generation](const QVariant&) {
        // OnComplete is reported just for the latest navigation; an answer for a page since
        // replaced is dropped.
        if (!self || Generation != self->FGeneration) return;
        if (self->OnComplete) self->OnComplete(*self);
    });
}

// Translates a link address or button name into a command and its parameters. The part after the
// last slash is compared, because the page reports a link's resolved address: one written as
// ACT_CLOSE arrives as a file address that ends in /ACT_CLOSE. Text that names no action becomes
// command 11 with the full text as its parameter.
void TfrmHTML::ActionFromText(const std::string& Text, const std::string& Target, TScriptItem& Item) {
    const size_t slash = Text.rfind('/');
    const std::string action = slash == std::string::npos ? Text : Text.substr(slash + 1);
    // These names must match completely, case included. -1 is handled by DefaultExecute, which
    // closes the window instead of running the item.
    static const std::pair<const char*, int32_t> plain[] = {
        {"ACT_CLOSE", -1},    {"ACT_NONE", 0},      {"ACT_EXIT_APP", 3},  {"ACT_EXIT_APP_NO_CONFIRM", 16},
        {"ACT_ABOUT_DLG", 5}, {"ACT_NEW_GAME", 15}, {"ACT_LOAD_GAME", 1},
    };
    for (const auto& [name, command] : plain)
        if (action == name) {
            Item.ID = command;
            return;
        }
    if (action == "ACT_EXECUTE_APP") {
        Item.ID = 17;
        // The sink reuses one item for its clicks, so parameters left by an earlier click are
        // cleared first.
        Item.Parameter().Clear();
        Item.Parameter().AddText(Target);
        return;
    }
    // The prefix is 9 characters long, so ACT_PLAY_3 leaves 3 and gives command 14 with the number
    // 3. The number is parsed before the ID is set: ACT_PLAY_x throws, and ends as command 0
    // without parameters.
    const size_t play = action.find("ACT_PLAY_");
    if (play != std::string::npos) {
        Item.Parameter().Clear();
        try {
            const int32_t number = StrToInt(action.substr(play + 9));
            Item.ID = 14;
            Item.Parameter().AddInteger(number);
        } catch (const EConvertError&) {
            Item.ID = 0;
        }
        return;
    }
    Item.ID = 11;
    Item.Parameter().Clear();
    Item.Parameter().AddText(Text);
}

void TfrmHTML::HandleClick(const QJsonObject& Event) {
    // the page script reports only trusted clicks; this holds even if a
    // report came from elsewhere: no click or key of the user, no action
    const bool user = FUserInput && FUserInputClock.isValid() && FUserInputClock.elapsed() <= kUserInputMs;
    // Used up at once, so one click or key of the user allows at most one action.
    FUserInput = false;
    if (!user) return;
    // Stored before the kind is looked at, so EntryName gives the text the field held at the last
    // accepted click, whatever was clicked.
    FEntryName = Windows1252FromQString(Event.value("entryName").toString());
    const QString kind = Event.value("kind").toString();
    TScriptItem& item = FSink->ScriptItem;
    if (kind == "link" || kind == "button")
        ActionFromText(Windows1252FromQString(Event.value("text").toString()),
                       Windows1252FromQString(Event.value("target").toString()), item);
    else if (kind == "input")
        item.ID = Event.value("entryForm").toBool() ? 17 : 0;
    else
        return; // an element without an action: nothing runs, not even the last click's command
    Execute(item);
}

// A custom handler replaces the default one completely: with it, even the close command -1 has no
// effect unless the handler acts on it.
void TfrmHTML::Execute(TScriptItem& Item) {
    if (CustomExecuteEvent)
        CustomExecuteEvent(*FSink, Item);
    else
        DefaultExecute(*FSink, Item);
}

void TfrmHTML::DefaultExecute(THTMLEventSink&, TScriptItem& Item) {
    if (Item.ID == -1) {
        close();
        return;
    }
    Item.Execute();
}

// On a name-entry page a single command has an effect, the one that closes the page with mrOk.
// Others are ignored, so a stray link does not end the entry.
void TfrmHTML::EntryPageExecute(THTMLEventSink&, TScriptItem& Item) {
    if (Item.ID == cmdOpenDocumentShown) SetModalResult(TModalResult::mrOk);
}

void TfrmHTML::SetModalResult(TModalResult Result) {
    // Outside ShowModal there is no loop to end, so the call changes nothing and a modeless page
    // stays open.
    if (!FInModalLoop) return;
    FModalResult = Result;
    done(Result == TModalResult::mrOk ? QDialog::Accepted : QDialog::Rejected);
}

namespace {
void CentreOnScreen(QWidget& Window) {
    if (QScreen* s = Window.screen()) Window.move(s->availableGeometry().center() - Window.rect().center());
}
} // namespace

TModalResult TfrmHTML::ShowModal() {
    CentreOnScreen(*this);
    // The window may be shown more than once, so the last result is cleared before exec. The flag
    // has to be set by then too, as SetModalResult and closeEvent check it while exec runs.
    FModalResult = TModalResult::mrNone;
    FInModalLoop = true;
    exec();
    FInModalLoop = false;
    // If the loop ended without a result being set, the run counts as cancelled.
    if (FModalResult == TModalResult::mrNone) FModalResult = TModalResult::mrCancel;
    return FModalResult;
}

void TfrmHTML::ShowModeless() {
    CentreOnScreen(*this);
    show();
}

void TfrmHTML::keyPressEvent(QKeyEvent* Event) {
    // a page window is not a dialog box: Escape does not close it
    if (Event->key() == Qt::Key_Escape) {
        Event->ignore();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// Watches the events of the whole application and notes when the user clicked or pressed a key in
// the view. HandleClick later asks for that note. The event itself is passed on as usual.
bool TfrmHTML::eventFilter(QObject* Watched, QEvent* Event) {
    if (IsActivatingInput(*Event)) {
        auto* widget = qobject_cast<QWidget*>(Watched);
        // Input may go to a child widget of the view rather than to the view itself, so its
        // descendants count as well.
        if (widget && FView && (widget == FView || FView->isAncestorOf(widget))) {
            FUserInput = true;
            FUserInputClock.start();
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmHTML::showEvent(QShowEvent* Event) {
    // Undoes the freeze from hideEvent before the window appears.
    if (FPage->lifecycleState() != QWebEnginePage::LifecycleState::Active)
        FPage->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    QDialog::showEvent(Event);
}

void TfrmHTML::hideEvent(QHideEvent* Event) {
    QDialog::hideEvent(Event);
    // a hidden page runs nothing: frozen once the view knows it is hidden
    QPointer<TfrmHTML> self(this);
    // The check runs after the current events. ShowPage hides the window and may show it again in
    // the same call; the window is then visible by the time this runs, and nothing is frozen.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->isVisible() &&
            self->FPage->lifecycleState() == QWebEnginePage::LifecycleState::Active)
            self->FPage->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
    });
}

void TfrmHTML::closeEvent(QCloseEvent* Event) {
    // Closing the window during a modal run means cancel, but a result that is already set stands.
    if (FInModalLoop && FModalResult == TModalResult::mrNone) FModalResult = TModalResult::mrCancel;
    QDialog::closeEvent(Event);
}

QVariant TfrmHTML::RunScript(const QString& Script, int TimeoutMs) {
    QVariant result;
    bool done = false;
    QEventLoop loop;
    // This runs in the page's own world, where the page's variables can be reached but the
    // functions of the injected script cannot.
    FPage->runJavaScript(Script, QWebEngineScript::MainWorld, [&](const QVariant& r) {
        result = r;
        done = true;
        loop.quit();
    });
    // If the answer came during the call above, quit had no running loop to end, and exec would
    // wait out the full timeout.
    if (!done) {
        QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result;
}

// ---------------------------------------------------------------- the page command

void ShowPage(std::unique_ptr<TfrmHTML>& PageWindow, const TScriptParameter& Parameter,
              const THtmlPageContext& Context, bool& CloseHtmlAfterCommand) {
    // Comes before the parameter checks, so a page command without exactly one parameter just
    // takes the current page off the screen.
    if (PageWindow) PageWindow->hide();
    if (Parameter.Count() != 1) return;
    CloseHtmlAfterCommand = true;
    if (Parameter.Items(0).Kind != spkText) return;
    // The window is made on first use and kept for later pages, so its size carries over when a
    // command gives none.
    if (!PageWindow) PageWindow = std::make_unique<TfrmHTML>();
    TfrmHTML& window = *PageWindow;

    // The text is a name, or a name with a width and a height: help.htm,640,480 asks for a window
    // of 640 by 480. With another number of items the size is left alone. A size that is not a
    // number throws EConvertError before anything is loaded.
    const std::vector<std::string> items = ParseCommaText(Parameter.Items(0).AsText());
    const std::string name = items.empty() ? std::string() : items[0];
    if (items.size() == 3) {
        const int32_t width = StrToInt(items[1]);
        const int32_t height = StrToInt(items[2]);
        window.resize(BoundedPageSize(width, height, window.screen()));
    }
    const std::string path = ResolvePagePath(name, Context.BaseFolder);
    window.PageFolder = Context.BaseFolder;
    window.HighScore = Context.HighScores;
    window.TimerCount = Context.Time;
    window.CurrentBitmapName = Context.PictureName;
    window.CurrentName = Context.PlayerName;
    window.Level = Context.ScoreLevel;
    window.Navigate(path);
    // During the start actions the call returns once the page is closed; otherwise it returns at
    // once and the page stays open.
    if (Context.InStartActions)
        window.ShowModal();
    else
        window.ShowModeless();
}

// Keeps a requested size between 100 and the free area of the screen. On an area of 1920 by 1040,
// a request for 50 by 5000 becomes 100 by 1040. Without a screen the result is 100 by 100.
QSize BoundedPageSize(int32_t Width, int32_t Height, const QScreen* Screen) {
    constexpr int kLeast = 100;
    QSize most = Screen ? Screen->availableGeometry().size() : QSize(kLeast, kLeast);
    // std::clamp needs an upper bound that is not below the lower one, so a smaller area is raised
    // to 100.
    most = most.expandedTo(QSize(kLeast, kLeast));
    return {std::clamp<int32_t>(Width, kLeast, most.width()),
            std::clamp<int32_t>(Height, kLeast, most.height())};
}

// Ends a modal page with mrOk once its command has run. SetModalResult ignores a modeless page, so
// that one stays open.
void CloseHtmlPageAfterCommand(TfrmHTML* PageWindow, bool CloseHtmlAfterCommand) {
    if (PageWindow && PageWindow->isVisible() && CloseHtmlAfterCommand)
        PageWindow->SetModalResult(TModalResult::mrOk);
}

// Shows a name-entry page modally and returns true if it ended with mrOk. Otherwise Name is left
// as the caller passed it.
bool HtmlEntryName(const THtmlEntryRequest& Request, std::string& Name) {
    TfrmHTML window;
    // Unless both sizes are positive, the window keeps the size from its constructor.
    if (Request.Width > 0 && Request.Height > 0)
        window.resize(BoundedPageSize(Request.Width, Request.Height, window.screen()));
    window.PageFolder = Request.PageFolder;
    TfrmHTML* form = &window;
    // The handler captures a pointer to the local window, which also holds the handler, so the
    // pointer stays valid for as long as the handler can run.
    window.CustomExecuteEvent = [form](THTMLEventSink& Sink, TScriptItem& Item) {
        form->EntryPageExecute(Sink, Item);
    };
    window.CurrentName = Request.CurrentName;
    window.CurrentBitmapName = Request.CurrentBitmapName;
    window.TimerCount = Request.TimerCount;
    // Runs after the fields are filled, so it can change them, and before Navigate, so its changes
    // reach the page.
    if (Request.Prepare) Request.Prepare(window);
    window.Navigate(Request.PagePath);
    if (window.ShowModal() != TModalResult::mrOk) return false;
    Name = window.EntryName();
    return true;
}
