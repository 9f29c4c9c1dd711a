#include "app/LensorBrowser.h"

#include "platform/Foundation/NSRunLoop.h"

#include <chrono>

KR_DEFINE_CLASS(LensorBrowser, NSWindowController)

namespace {

constexpr NSRect kMediaBrowserFrame{{0, 0}, {300, 300}};
// Pictures, shown in the view's own picture browser.
constexpr int kLensorMediaTypes = TBMediaTypeImage | TBMediaTypeOwnImageBrowser;
// The professional application's groups.
constexpr int kFirstLensorGroupType = 500;
constexpr int kLastLensorGroupType = 599;
// How long a later use of the view waits for its pictures, and the slices
// the main run loop runs in meanwhile.
constexpr std::chrono::milliseconds kMediaWait{10000};
constexpr NSTimeInterval kMediaWaitSlice = 0.1;

// Both are kept for the life of the program.
Ref<LensorBrowser> &SharedBrowser()
{
    static Ref<LensorBrowser> &browser = *new Ref<LensorBrowser>();
    return browser;
}

Ref<TBMediaBrowserView> &SharedView()
{
    static Ref<TBMediaBrowserView> &view = *new Ref<TBMediaBrowserView>();
    return view;
}

// A later use waits while the view shows no pictures and a manager of it is
// still loading. Where nothing loads (no professional application's library
// on this system, so no manager that could bring its groups) no picture can
// come, and waiting the whole ten seconds would only freeze the menu command
// that shows the window.
void WaitForMediaObjects(TBMediaBrowserView *view)
{
    const auto deadline = std::chrono::steady_clock::now() + kMediaWait;
    while (!view->showsMediaObjects() && view->isLoading() && std::chrono::steady_clock::now() < deadline)
        NSRunLoop::runUntil([] { return false; }, kMediaWaitSlice);
}

}  // namespace

LensorBrowser::~LensorBrowser()
{
    if (mMediaBrowser && mMediaBrowser->delegate() == this)
        mMediaBrowser->setDelegate(nullptr);
}

LensorBrowser *LensorBrowser::showLensorBrowser()
{
    Ref<LensorBrowser> &browser = SharedBrowser();
    if (!browser)
        browser = makeRef<LensorBrowser>();
    if (NSWindow *window = browser->window())
        window->makeKeyAndOrderFront(browser);
    return browser.get();
}

void LensorBrowser::hideLensorBrowser()
{
    LensorBrowser *browser = SharedBrowser().get();
    if (NSWindow *window = browser && browser->isWindowLoaded() ? browser->window() : nullptr)
        window->orderOut(browser);
}

bool LensorBrowser::isLensorBrowserVisible()
{
    LensorBrowser *browser = SharedBrowser().get();
    return browser && browser->isWindowLoaded() && browser->window()->isVisible();
}

TBMediaBrowserView *LensorBrowser::sharedMediaBrowserView()
{
    Ref<TBMediaBrowserView> &view = SharedView();
    if (!view)
        view = makeRef<TBMediaBrowserView>(kMediaBrowserFrame, kLensorMediaTypes);
    else
        WaitForMediaObjects(view.get());
    view->displayImageBrowser();
    return view.get();
}

void LensorBrowser::resetShared()
{
    if (LensorBrowser *browser = SharedBrowser().get(); browser && browser->isWindowLoaded())
        browser->close();
    SharedBrowser() = nullptr;
    SharedView() = nullptr;
}

void LensorBrowser::loadWindow()
{
    Ref<NSWindow> window = LensorBrowserBuildWindow(this);
    setWindow(window.get());
}

void LensorBrowser::windowDidLoad()
{
    TBMediaBrowserView *browser = sharedMediaBrowserView();
    mMediaBrowser = browser;
    NSView *parent = view ? view->superview() : nullptr;
    if (!parent)
        return;
    browser->setFrame(view->frame());
    browser->setAutoresizingMask(view->autoresizingMask());
    parent->addSubview(Ref<NSView>(browser));
    browser->setDelegate(nullptr);
    browser->setFilterString(""_ns);  // no search of an earlier window stays
    browser->setDelegate(this);
}

bool LensorBrowser::mediaBrowserViewShouldDisplayMediaGroup(TBMediaBrowserView *, TBMediaGroup *group)
{
    return group && group->groupType() >= kFirstLensorGroupType && group->groupType() <= kLastLensorGroupType;
}
