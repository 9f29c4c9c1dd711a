#include "HiResProbe.h"

#include "images/HiResManager.h"
#include "model/KRLibraryStore.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNotification.h"

std::pair<size_t, size_t> hiResLoadedAcrossCloses(KRPhotoInfo *photo, NSObject *other, NSObject *closing)
{
    auto manager = makeRef<HiResManager>();
    manager->disableThreads();
    manager->addLoadedPhoto(photo);
    NSNotificationCenter::defaultCenter()->postNotificationName(kDBDocumentWillClose, Ref<NSObject>(other));
    const size_t afterOther = manager->loadedPhotos().size();
    NSNotificationCenter::defaultCenter()->postNotificationName(kDBDocumentWillClose, Ref<NSObject>(closing));
    return {afterOther, manager->loadedPhotos().size()};
}
