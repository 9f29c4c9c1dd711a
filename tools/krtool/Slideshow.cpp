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
#include "Archive/window/KRXylaraController.h"
#include "DB/DBDocument.h"
#include "SlideShow/KRSlideshowSettings.h"
#include "SlideShow/KRXylaraPlayer.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/KRClock.h"
#include "tools/krtool/ToolLibrary.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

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
    Album *album = krtoolAlbumNamed(document, library, name);
    if (!album) return 1;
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
    bool real = false;
    if (!krtoolAlbumArguments(arguments, 0, "slideshow LIBRARY ALBUM [--display]", &real)) return 2;
    if (!krtoolStartProgram(real)) return 1;
    Ref<DBDocument> document = krtoolOpenLibrary(arguments[0]);
    if (!document) return 1;
    const int status = playAlbum(*document, arguments[0], arguments[1], real);
    document->close();
    return status;
}
