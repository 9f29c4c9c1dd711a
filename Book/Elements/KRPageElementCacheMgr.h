// Lets elements wait for photos whose images are still loading: an element
// registered under a photo drops its cached drawing when the image loader
// reports the photo's image, and its page is told to redraw
// ("BookPageContentsChanged"). One element per photo; an entry lasts until
// the first report for its photo.
//
// The image loader reports on its own threads: the table is locked, and the
// notification is posted on the reporting thread.
#pragma once

#include "Book/Elements/KRPageElement.h"

#include "images/KROnscreenImageMgr.h"

#include <cstdint>
#include <map>
#include <mutex>

class KRPhotoInfo;

class KRPageElementCacheMgr : public NSObject, public KRImageMgrDelegate {
    KR_DECLARE_CLASS(KRPageElementCacheMgr, NSObject)
public:
    KRPageElementCacheMgr() = default;
    static KRPageElementCacheMgr *sharedManager();

    void registerElement(KRPageElement *element, KRPhotoInfo *forInfo);
    void loadedImage(KRFileImage *image, KRPhotoInfo *forInfo) override;
    void loadedFullResImage(KRFileImage *image, KRPhotoInfo *forInfo) override;

    // The element waiting for a photo's key (null: none).
    KRPageElement *elementForKey(uint32_t key) const;

private:
    void imageArrived(KRPhotoInfo *photo);

    mutable std::mutex mLock;
    std::map<uint32_t, Ref<KRPageElement>> mElementRegistry;
};
