#include "Publish/KRHPublicationProperties.h"
#include "tests/Publish/SyncFakes.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

namespace {

using namespace syncfakes;

class FakeDB : public NSObject, public KRHPhotoDBPropertiesProtocol, public KRHPhotoDBProtocol {
public:
    Ref<NSMutableDictionary> properties = NSMutableDictionary::dictionary();
    bool answersNil = false;
    int dirty = 0;
    std::vector<id> photos;
    Ref<NSMutableDictionary> photoDBExportedProperties() override { return answersNil ? nullptr : properties; }
    Ref<NSMutableDictionary> photoDBLocalProperties() override { return answersNil ? nullptr : properties; }
    void markDirty() override { ++dirty; }
    Ref<NSArray> allPhotos() override { return NSArray::arrayWithVector(photos); }
};

TEST(KRHPublicationPropertiesTest, TypeTellsPublishedSubscribedAndPublishable) {
    auto db = makeRef<FakeDB>();
    EXPECT_TRUE(isPublishable(db));
    EXPECT_FALSE(isPublished(db));
    EXPECT_FALSE(isSubscribed(db));
    db->properties->setObject(S("KRHPublishedSetType"), KRHPublicationTypeKey.str());
    EXPECT_TRUE(isPublished(db));
    EXPECT_FALSE(isPublishable(db));
    db->properties->setObject(S("KRHSubscribedSetType"), KRHPublicationTypeKey.str());
    EXPECT_TRUE(isSubscribed(db));
    EXPECT_FALSE(isPublished(db));
    db->properties->setObject(NSNumber::numberWithInt(3), KRHPublicationTypeKey.str());  // foreign type
    EXPECT_TRUE(isPublishable(db));
    db->answersNil = true;
    EXPECT_TRUE(isPublishable(db));
    EXPECT_FALSE(isPublished(db));

    auto plain = makeRef<NSObject>();
    EXPECT_FALSE(isPublishable(plain));
    EXPECT_FALSE(isPublished(plain));
    EXPECT_FALSE(isSubscribed(plain));
    EXPECT_FALSE(publicationName(plain));
    EXPECT_FALSE(publicationUID(plain));
    EXPECT_FALSE(allPhotosByPublicationUID(plain));
    EXPECT_FALSE(subscribeUnwantedPhotoUIDs(plain));
}

TEST(KRHPublicationPropertiesTest, LimitsHaveTheirDefaultsAndAreStored) {
    auto db = makeRef<FakeDB>();
    auto plain = makeRef<NSObject>();
    EXPECT_EQ(subscribeLimitNumber(db), 25);
    EXPECT_EQ(subscribeLimitNumber(plain), 1);
    EXPECT_TRUE(subscribeLimitEnabled(db));
    EXPECT_TRUE(subscribeLimitEnabled(plain));
    setSubscribeLimitNumber(db, 40);
    setSubscribeLimitEnabled(db, false);
    EXPECT_EQ(db->dirty, 2);
    EXPECT_EQ(subscribeLimitNumber(db), 40);
    EXPECT_FALSE(subscribeLimitEnabled(db));
    setSubscribeLimitNumber(plain, 40);  // nothing to store into
    EXPECT_EQ(subscribeLimitNumber(plain), 1);
    db->properties->setObject(S("many"), KRHSubscribeLimitNumberKey.str());
    EXPECT_EQ(subscribeLimitNumber(db), 25);
}

TEST(KRHPublicationPropertiesTest, UIDAndUnwantedSetAreMadeOnceAndKept) {
    auto db = makeRef<FakeDB>();
    auto uid = publicationUID(db);
    ASSERT_TRUE(uid);
    EXPECT_EQ(uid->length(), 36u);
    EXPECT_TRUE(publicationUID(db)->isEqualToString(uid));
    EXPECT_EQ(db->dirty, 1);
    db->properties->setObject(S("Name"), KRHPublishSetNameKey.str());
    db->properties->setObject(S("feed://h/x"), KRHSubscribeURLKey.str());
    EXPECT_EQ(publicationName(db)->UTF8String(), "Name");
    EXPECT_EQ(subscribeURL(db)->UTF8String(), "feed://h/x");

    auto unwanted = subscribeUnwantedPhotoUIDs(db);
    unwanted->addObject(S("p1"));
    EXPECT_EQ(subscribeUnwantedPhotoUIDs(db).get(), unwanted.get());
    EXPECT_EQ(subscribeUnwantedPhotoUIDs(db)->count(), 1u);
    // A list read back from a stored album becomes the set.
    db->properties->setObject(NSArray::arrayWithObjects(S("a"), S("b"), S("a")), KRHSubscribeUnwantedPhotoUIDsKey.str());
    EXPECT_EQ(subscribeUnwantedPhotoUIDs(db)->count(), 2u);
    EXPECT_TRUE(kr_cast<NSMutableSet>(db->properties->objectForKey(KRHSubscribeUnwantedPhotoUIDsKey.str())));
}

TEST(KRHPublicationPropertiesTest, PhotosByPublicationUIDKeepTheLaterRecord) {
    auto db = makeRef<FakeDB>();
    auto first = makeRef<FakePhoto>("p");
    auto second = makeRef<FakePhoto>("p");
    db->photos = {first, makeRef<FakePhoto>("q"), second};
    auto byUID = allPhotosByPublicationUID(db);
    ASSERT_EQ(byUID->count(), 2u);
    EXPECT_EQ(byUID->objectForKey(S("p")).get(), static_cast<NSObject *>(second.get()));
}

}  // namespace
