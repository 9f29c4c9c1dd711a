#include "tools/krtool/ToolLibrary.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Upgrade/LibraryFinder.h"
#include "app/AppServices.h"
#include "app/ProgramBookHost.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSThread.h"
#include "support/SupportFrame.h"
#include "support/Threads.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

bool installDisplay(bool real)
{
    std::unique_ptr<KRWindowServer> server = real ? KRMakeSDLDisplay() : std::make_unique<KRVirtualScreen>();
    if (!server) return false;
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::move(server));
    NSApplication::sharedApplication();
    return true;
}

// The program's book host with the folder of the opened library.
class ToolBookHost : public ProgramBookHost {
public:
    Ref<NSString> libraryRootPath() override { return mRoot; }
    Ref<NSString> mRoot;
};

}  // namespace

void krtoolUseLibraryFolder(const Ref<NSString> &root)
{
    static ToolBookHost host;
    host.mRoot = root;
    BookHost::setShared(&host);
}

bool krtoolStartProgram(bool realDisplay)
{
    (void)SupportLibraryInitialize();
    (void)ThreadSchedulerInitialize();
    NSThread::setMainThread();
    KRInstallAppServices();
    if (installDisplay(realDisplay)) return true;
    std::fprintf(stderr, "krtool: the display cannot be opened\n");
    return false;
}

Ref<DBDocument> krtoolOpenLibrary(const std::string &path)
{
    Ref<NSString> root = NSString::stringWithUTF8String(path.c_str());
    if (LibraryFinder::libraryVersionAtRoot(root, true) == 0) {
        std::fprintf(stderr, "krtool: %s is not a library\n", path.c_str());
        return nullptr;
    }
    auto document = makeRef<DBDocument>();
    if (!document->setRoot(root, false) || !document->db()) {
        std::fprintf(stderr, "krtool: cannot open the library %s\n", path.c_str());
        return nullptr;
    }
    krtoolUseLibraryFolder(document->root());
    return document;
}

Album *krtoolAlbumNamed(DBDocument &document, const std::string &library, const std::string &name)
{
    // The top-level albums first, then those inside folders.
    if (auto *mgr = dynamic_cast<AlbumMgr *>(document.albumMgr()))
        for (const std::vector<Album *> &albums : {mgr->allAlbums(), mgr->allAlbumsInGroup(kAllGroups)})
            for (Album *album : albums)
                if (Ref<NSString> n = album->name(); n && name == n->UTF8String()) return album;
    std::fprintf(stderr, "krtool: the library %s has no album named \"%s\"\n", library.c_str(), name.c_str());
    return nullptr;
}

bool krtoolAlbumArguments(const std::vector<std::string> &arguments, size_t extra, const char *usage,
                          bool *realDisplay)
{
    const size_t fixed = 2 + extra;
    *realDisplay = arguments.size() == fixed + 1 && arguments[fixed] == "--display";
    if (arguments.size() == fixed || *realDisplay) return true;
    std::fprintf(stderr, "usage: krtool %s\n", usage);
    return false;
}

bool krtoolRunUntil(const std::function<bool()> &done, const KRRunLoopMode &mode)
{
    NSApplication *app = NSApplication::sharedApplication();
    const double end = KRClock::current().now() + kKrtoolDeadlineSeconds;
    while (!done()) {
        if (KRClock::current().now() > end) return false;
        if (Ref<NSEvent> event = app->nextEventMatchingMask(NSAnyEventMask, KRClock::current().now() + 0.02, mode, true))
            app->sendEvent(event.get());
        NSRunLoop::currentRunLoop()->runMode(mode, KRClock::current().now() + 0.02);
    }
    return true;
}

std::string krtoolScreenPoint(NSView *view)
{
    const NSPoint centre = view->window()->convertBaseToScreen(
        view->convertPointToView(NSMakePoint(NSMidX(view->bounds()), NSMidY(view->bounds())), nullptr));
    const CGFloat top = NSMaxY(NSScreen::mainScreen()->frame());
    return std::to_string(int(centre.x)) + " " + std::to_string(int(top - centre.y));
}
