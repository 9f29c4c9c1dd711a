// KRXylaraController: the slideshow player the library window hands an
// instant slideshow to. This tool has no player; the program may install
// one, and while none is installed nothing is played.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

class Album;
class KRPhotoList;

class KRXylaraController {
public:
    virtual ~KRXylaraController() = default;
    // A full-screen slideshow of the photos (the list stays the caller's).
    virtual void presentSlideshowForAlbum(Album *album, const id &settingsDelegate, const KRPhotoList *photos,
                                          bool fullscreen, const Ref<NSString> &title, const Ref<NSString> &comment,
                                          bool forcePlayStart) = 0;
    // The same on a remote screen.
    virtual void presentRemoteSlideshowForAlbum(Album *album, const id &settingsDelegate, const KRPhotoList *photos,
                                                const Ref<NSString> &title, const Ref<NSString> &comment) = 0;
};

void KRXylaraControllerSetShared(KRXylaraController *player);
KRXylaraController *KRXylaraControllerShared();
