// SubscriptionContainer: the source list's group of subscriptions, as older
// album data archives hold it around the subscribed albums. The albums
// manager knows it only by its class name and lifts the subscriptions out of
// it as it reads.
#pragma once

#include "Album/Album.h"

// It shows the subscribed albums under it, cannot be chosen, changed or
// dropped on, and its eject button refreshes every subscription.
class SubscriptionContainer : public Album {
    KR_DECLARE_CLASS(SubscriptionContainer, Album)
public:
    SubscriptionContainer();
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    uint64_t defaultGroup() const override { return kSubscriptionGroup; }
    uint32_t aeAlbumType() const override { return FourCC("subc"); }
    bool allowsModification() const override { return false; }
    bool isSelectable() const override { return false; }
    Ref<NSString> nameWithCount() override { return name(); }
    // Offered unless a visible child shows an update's progress.
    bool isEjectable() const override;
    // Every visible subscription updates now.
    void eject() override;

private:
    void takeIdentity();
};
