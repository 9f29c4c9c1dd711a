#include "Publish/Albums/SubscriptionContainer.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"

#include "Utils/StringUtil.h"

KR_DEFINE_CLASS(SubscriptionContainer, Album)
KR_CODING_CLASS(SubscriptionContainer, 9)

SubscriptionContainer::SubscriptionContainer() {
    takeIdentity();
    setGroup(kSubscriptionGroup);
    setShowsChildren(true);
    setEjectAction(4);  // refreshes every subscription
    setDropOperations(0, 0, 0);
}

void SubscriptionContainer::takeIdentity() {
    setName(StringUtil::stringFromTable("Album"_ns, "ASubscriptions"_ns));
    setIconImageName("sl-icon-small_subscriptions"_ns);
    setLargeIconImageName("sl-icon_subscriptions"_ns);
}

void SubscriptionContainer::initWithDictionary(const Ref<NSDictionary> &dictionary) {
    Album::initWithDictionary(dictionary);
    takeIdentity();
}

bool SubscriptionContainer::isEjectable() const {
    for (Album *child : const_cast<SubscriptionContainer *>(this)->visibleChildren())
        if (child->wantsProgress()) return false;
    return true;
}

void SubscriptionContainer::eject() {
    for (Album *child : visibleChildren())
        if (auto *subscription = dynamic_cast<SubscribedAlbum *>(child)) subscription->updateNow(nullptr);
}
