#include "Book/Elements/KRPageElementCacheMgr.h"

#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSNotification.h"

KR_DEFINE_CLASS(KRPageElementCacheMgr, NSObject)

namespace {

uint32_t keyOf(KRPhotoInfo *photo) { return photo ? photo->key() : 0; }

}  // namespace

KRPageElementCacheMgr *KRPageElementCacheMgr::sharedManager() {
    static const Ref<KRPageElementCacheMgr> shared = makeRef<KRPageElementCacheMgr>();
    return shared.get();
}

void KRPageElementCacheMgr::registerElement(KRPageElement *element, KRPhotoInfo *forInfo) {
    if (!element) return;
    std::lock_guard<std::mutex> hold(mLock);
    mElementRegistry[keyOf(forInfo)] = element;
}

KRPageElement *KRPageElementCacheMgr::elementForKey(uint32_t key) const {
    std::lock_guard<std::mutex> hold(mLock);
    auto it = mElementRegistry.find(key);
    return it == mElementRegistry.end() ? nullptr : it->second.get();
}

void KRPageElementCacheMgr::imageArrived(KRPhotoInfo *photo) {
    Ref<KRPageElement> element;
    {
        std::lock_guard<std::mutex> hold(mLock);
        auto it = mElementRegistry.find(keyOf(photo));
        if (it != mElementRegistry.end()) {
            element = it->second;
            mElementRegistry.erase(it);
        }
    }
    if (element) element->clearElementCache(false);
    KRPageElementPage *page = element ? element->parent() : nullptr;
    id object = page ? id(const_cast<NSObject *>(page->notifyingPage())) : nullptr;
    NSNotificationCenter::defaultCenter()->postNotificationName("BookPageContentsChanged"_ns, object);
}

void KRPageElementCacheMgr::loadedImage(KRFileImage *, KRPhotoInfo *forInfo) { imageArrived(forInfo); }

void KRPageElementCacheMgr::loadedFullResImage(KRFileImage *, KRPhotoInfo *forInfo) { imageArrived(forInfo); }
