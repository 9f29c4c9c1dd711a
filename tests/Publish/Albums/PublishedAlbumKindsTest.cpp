// The published album and the subscription in their dictionary forms: a
// subscription's address cleaned, an old gallery album's settings, whether an
// archived published album is live; and the service's album order.
#include "tests/Album/AlbumSampleLibrary.h"

#include "Publish/Albums/PublishAlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "platform/Foundation/NSValue.h"

#include <string>
#include <vector>

namespace {

class PublishedAlbumKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AlbumTestPinEnvironment();
        AlbumRegisterClasses();
        PublishRegisterAlbumClasses();
    }
};

}  // namespace

TEST_F(PublishedAlbumKindsTest, SubscriptionAddressesAreCleaned) {
    struct Case {
        const char *in, *out;
    } cases[] = {{"photo://example.org/a", "http://example.org/a"},
                 {"FEED://example.org/b", "http://example.org/b"},
                 {" https://ex ample.org/c\t", "https://example.org/c"},
                 {"photo://feed://example.org/d", "http://example.org/d"},
                 {"example.org/e", "http://example.org/e"}};
    for (const auto &c : cases)
        EXPECT_EQ(std::string(SubscribedAlbum::cleanSubscriptionURL(ns(c.in))->UTF8String()), c.out) << c.in;
    EXPECT_FALSE(SubscribedAlbum::cleanSubscriptionURL(nullptr));

    auto feed = makeRef<SubscribedAlbum>();
    feed->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys("feed://example.org/f"_ns, "SubscribedAlbumURL"_ns,
                                                                        "Feed"_ns, "Name"_ns));
    EXPECT_TRUE(feed->subscriptionURL()->isEqualToString("http://example.org/f"_ns));
    EXPECT_TRUE(feed->urlIsValid());  // absent: valid
    EXPECT_EQ(feed->group(), kSubscriptionGroup);
    EXPECT_TRUE(feed->publishServiceKey()->isEqualToString("KRHPublishServiceCumulo"_ns));

    auto published = makeRef<PublishedAlbum>();
    published->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(
        "http://gallery.example.org/g"_ns, "AlbumPublishedURL3"_ns, NSNumber::numberWithInt(5), "AlbumPublishPhotoSize"_ns,
        "Gallery"_ns, "AlbumPublishedName"_ns));
    EXPECT_TRUE(published->publishedURL()->isEqualToString("http://gallery.example.org/g"_ns));
    EXPECT_EQ(published->group(), kPublishedGroup);
    auto settings = published->publishedSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(kr_cast<NSNumber>(settings->objectForKey("KRHPublishSetRequestedSizesKey"_ns))->unsignedIntValue(), 0x40000014u);
    EXPECT_TRUE(kr_cast<NSString>(settings->objectForKey("KRHPublishSetNameKey"_ns))->isEqualToString("Gallery"_ns));
}

TEST_F(PublishedAlbumKindsTest, AnArchivedPublishedAlbumIsLiveByItsWordOrItsPublishedName) {
    struct Case {
        const char *name;
        int live;  // -1: no "PublishIsLive"
        bool isLive;
    } cases[] = {
        {"Gallery", -1, true},   // a published name makes the web album
        {nullptr, -1, false},    // without one there is none
        {"Gallery", 0, false},   // the archive's word wins
        {nullptr, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.live) + (c.name ? " named" : " unnamed"));
        auto d = NSMutableDictionary::dictionary();
        d->setObject("http://gallery.example.org/g"_ns, "AlbumWebGalleryURL"_ns);
        if (c.name) d->setObject(NSString::stringWithUTF8String(c.name), "AlbumPublishedName"_ns);
        if (c.live >= 0) d->setObject(NSNumber::numberWithBool(c.live == 1), "PublishIsLive"_ns);
        auto published = makeRef<PublishedAlbum>();
        published->initWithDictionary(d);
        // The address is stored either way and answered only while live.
        auto out = NSMutableDictionary::dictionary();
        published->encodeWithDictionary(out);
        EXPECT_TRUE(kr_cast<NSString>(out->objectForKey("AlbumWebGalleryURL"_ns)));
        EXPECT_EQ(kr_cast<NSNumber>(out->objectForKey("PublishIsLive"_ns))->boolValue(), c.isLive);
        EXPECT_EQ(published->publishedURL() != nullptr, c.isLive);
        EXPECT_EQ(published->group(), kPublishedGroup);
        EXPECT_EQ(published->ejectAction(), 3);
        EXPECT_EQ(published->altEjectAction(), 5);
    }
    EXPECT_EQ(makeRef<Album>()->altEjectAction(), 0);
}

TEST(PublishedAlbumOrderTest, TheServicesOrderTakesThePlacesFromTheFirstPublishedAlbum) {
    AlbumTestPinEnvironment();
    AlbumRegisterClasses();
    PublishRegisterAlbumClasses();
    struct Case {
        const char *order;
        const char *after;  // the list's UIDs; worked out by hand from the walk
        bool changed;
    } cases[] = {
        {"p1,p2,p3", "a b p3 p2 p1", true},
        {"P3,p2,p1", "a b p1 p2 p3", false},              // case ignored; already in place
        {"p1,p1,p1,p1,p1,p1,p2", "a b p2 p1 p3", true},   // a repeated UID counts once
        {"zz,p2,yy", "a b p2 p1 p3", true},               // UIDs of no album are passed over
        {"a,p3", "p2 b p3 a p1", true},                   // a named album moves whatever its group
        {"p1,p2,p3,a,b", "p2 p1 b a p3", true},           // the walk ends at the list's end
        {"", "a b p1 p2 p3", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.order);
        std::vector<Ref<Album>> albums;
        for (const char *uid : {"a", "b", "p1", "p2", "p3"}) {
            auto album = makeRef<Album>();
            album->setUID(NSString::stringWithUTF8String(uid));
            if (uid[0] == 'p') album->setGroup(kPublishedGroup);
            albums.push_back(album);
        }
        EXPECT_EQ(PublishedAlbum::orderAlbumsByServiceOrder(albums, NSString::stringWithUTF8String(c.order)), c.changed);
        std::string after;
        for (const auto &a : albums) after += (after.empty() ? "" : " ") + a->uid()->UTF8String();
        EXPECT_EQ(after, c.after);
    }
    std::vector<Ref<Album>> plain{makeRef<Album>(), makeRef<Album>()};
    plain[0]->setUID("x"_ns);
    plain[1]->setUID("y"_ns);
    EXPECT_FALSE(PublishedAlbum::orderAlbumsByServiceOrder(plain, "x,y"_ns));  // no published album
    EXPECT_FALSE(PublishedAlbum::orderAlbumsByServiceOrder(plain, nullptr));
}
