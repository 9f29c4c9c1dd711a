#include "Publish/Albums/PublishAlbumKinds.h"

#include "Publish/Albums/PublishedAlbum.h"
#include "Publish/Albums/SubscriptionContainer.h"

void PublishRegisterAlbumClasses() {
    for (NSClass *c : {PublishedAlbum::classObject(), SubscribedAlbum::classObject(), SubscriptionContainer::classObject()})
        (void)c;
}
