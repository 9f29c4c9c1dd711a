// krtool slideshow LIBRARY ALBUM [--display]: the library opens without a
// window and the album's visible photos play in the program's slideshow
// player, full screen, on the virtual screen once through (with --display:
// on the real display, where a looping album plays until Escape). The run
// ends with the show.
//
// Exit status: 0 when the show ended, 1 when the library, the album, its
// photos or the display are missing (a folder without a library is not
// opened: that would make one), 2 for wrong arguments.
#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Archive/window/KRXylaraController.h"
#include "DB/DBDocument.h"
#include "SlideShow/KRSlideshowSettings.h"
#include "Upgrade/LibraryFinder.h"
#include "SlideShow/KRXylaraPlayer.h"
#include "app/AppServices.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSThread.h"
#include "support/SupportFrame.h"
#include "support/Threads.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The named album of the library (the first of that name), or null.
Album *albumNamed(DBDocument &document, const std::string &name)
{
    auto *mgr = dynamic_cast<AlbumMgr *>(document.albumMgr());
    if (!mgr) return nullptr;
    for (Album *album : mgr->allAlbums())
        if (Ref<NSString> n = album->name(); n && name == n->UTF8String()) return album;
    return nullptr;
}

bool installDisplay(bool real)
{
    std::unique_ptr<KRWindowServer> server = real ? KRMakeSDLDisplay() : std::make_unique<KRVirtualScreen>();
    if (!server) return false;
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::move(server));
    NSApplication::sharedApplication();
    return true;
}

// Hands the events to the windows until the show is over.
void playToTheEnd(KRXylaraPlayer &player)
{
    NSApplication *app = NSApplication::sharedApplication();
    while (player.isPlaying())
        if (Ref<NSEvent> event = app->nextEventMatchingMask(NSAnyEventMask, KRClock::current().now() + 0.05,
                                                            NSDefaultRunLoopMode, true))
            app->sendEvent(event.get());
}

int playAlbum(DBDocument &document, const std::string &library, const std::string &name, bool real)
{
    Album *album = albumNamed(document, name);
    if (!album) {
        std::fprintf(stderr, "krtool: the library %s has no album named \"%s\"\n", library.c_str(), name.c_str());
        return 1;
    }
    std::unique_ptr<KRPhotoList> photos(album->visiblePhotos());
    const int count = KRPhotoListCount(photos.get());
    KRXylaraController *player = KRXylaraControllerShared();
    KRXylaraPlayer::shared().setPlaysOnce(!real);  // no Escape on the virtual screen
    if (count == 0 || !player) {
        std::fprintf(stderr, "krtool: the album \"%s\" has no photos to play\n", name.c_str());
        return 1;
    }
    player->presentSlideshowForAlbum(album, id(album), photos.get(), true, album->name(), ""_ns, true);
    KRXylaraPlayer &shown = KRXylaraPlayer::shared();
    if (KRSlideshowSettings *settings = shown.settings())
        std::printf("slideshow: playing \"%s\", %d photos, %d s a slide%s\n", name.c_str(), count,
                    settings->secondsPerSlide(), settings->loop() ? ", looping" : "");
    std::fflush(stdout);
    playToTheEnd(shown);
    std::printf("slideshow: ended\n");
    return 0;
}

}  // namespace

int krtoolSlideshow(const std::vector<std::string> &arguments)
{
    const bool real = arguments.size() == 3 && arguments[2] == "--display";
    if (arguments.size() != 2 && !real) {
        std::fprintf(stderr, "usage: krtool slideshow LIBRARY ALBUM [--display]\n");
        return 2;
    }
    (void)SupportLibraryInitialize();
    (void)ThreadSchedulerInitialize();
    NSThread::setMainThread();
    KRInstallAppServices();
    if (!installDisplay(real)) {
        std::fprintf(stderr, "krtool: the display cannot be opened\n");
        return 1;
    }
    // Opening a folder that holds no library would make a new one there.
    Ref<NSString> root = NSString::stringWithUTF8String(arguments[0].c_str());
    if (LibraryFinder::libraryVersionAtRoot(root, true) == 0) {
        std::fprintf(stderr, "krtool: %s is not a library\n", arguments[0].c_str());
        return 1;
    }
    auto document = makeRef<DBDocument>();
    if (!document->setRoot(root, false) || !document->db()) {
        std::fprintf(stderr, "krtool: cannot open the library %s\n", arguments[0].c_str());
        return 1;
    }
    const int status = playAlbum(*document, arguments[0], arguments[1], real);
    document->close();
    return status;
}
