#include "Publish/Albums/PublishAlbumKinds.h"

#include "Publish/Albums/SubscriptionContainer.h"

void PublishRegisterAlbumClasses() { (void)SubscriptionContainer::classObject(); }
