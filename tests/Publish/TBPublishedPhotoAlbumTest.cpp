#include "Publish/KRHPublicationProperties.h"
#include "Publish/TBPublishedPhotoAlbum.h"
#include "tests/Publish/WebAlbumFakes.h"

#include "platform/Foundation/NSSet.h"

#include <gtest/gtest.h>

namespace {

using namespace webfakes;

using Strip = std::vector<NSUInteger>;

TEST(TBPublishedPhotoAlbumTest, TheSpriteStripTakesItsFramesAcrossTheVisiblePhotos) {
    struct Row {
        NSUInteger photos;
        NSInteger frames;
        NSUInteger key;
        Strip strip;
    };
    // Worked by hand from the positions' rule.
    const Row rows[] = {
        {20, 10, 8, {0, 2, 5, 7, 9, 11, 13, 15, 17, 19}},  // split at the key photo: 4 + 7 frames
        {20, 10, 1, {0, 2, 4, 6, 8, 11, 13, 15, 17, 19}},  // no split
        {20, 10, 20, {0, 2, 4, 6, 8, 11, 13, 15, 17, 19}},  // the last photo as key: no split
        {3, 10, 2, {0, 1, 2}},                             // fewer photos than frames: each once
        {1, 10, 1, {0, 0}},                                // one photo: twice
        {5, 1, 1, {0, 4}},
        {5, 0, 1, {0, 4}},   // no frames asked: one
        {1, 0, 1, {0, 0}},   // ends
        {5, -3, 1, {0, 4}},  // ends
    };
    for (const Row &row : rows)
        EXPECT_EQ(TBPublishedPhotoAlbum::spriteIndexes(row.photos, row.frames, row.key), row.strip)
            << row.photos << " photos, " << row.frames << " frames, key " << row.key;
    EXPECT_TRUE(TBPublishedPhotoAlbum::spriteIndexes(0, 10, 1).empty());
}

TEST(TBPublishedPhotoAlbumTest, LargeAlbumsGetExactlyTheFramesAskedAndHugeCountsAreBounded) {
    Strip strip = TBPublishedPhotoAlbum::spriteIndexes(100000, 10000, 1);
    ASSERT_EQ(strip.size(), 10000u);
    EXPECT_EQ(strip.front(), 0u);
    EXPECT_EQ(strip.back(), 99999u);
    for (size_t i = 1; i < strip.size(); ++i) ASSERT_LT(strip[i - 1], strip[i]);
    EXPECT_EQ(TBPublishedPhotoAlbum::spriteIndexes(100000, 1000000000, 1).size(), 10000u);
}

struct Published : ::testing::Test {
    FakeServices services;
    FakeContents contents;
    FakeStatus status;
    Ref<TBPublishedPhotoAlbum> album = makeRef<TBPublishedPhotoAlbum>("KRHPublishServiceCumulo"_ns);

    void SetUp() override {
        contents.order = {"a", "b", "c"};
        album->setAlbumContentsDelegate(&contents);
        album->setUpdateDelegate(&status);
        album->setProperty("Quay"_ns, "TBPhotoAlbumName"_ns);
        album->setProperty("U-1"_ns, "TBPhotoAlbumUID"_ns);
    }
    std::string info(const char *key) { return str(album->photoDB()->informationForKey(S(key))); }
    Ref<KRHPhotoObjectImpl> record(const char *uid) {
        return kr_cast<KRHPhotoObjectImpl>(album->photoWithUID(S(uid)));
    }
    NSInteger localState(const char *uid) {
        NSInteger local = -1, distant = -1;
        album->photoDB()->diffBag()->getLocalState(&local, &distant, S(uid));
        return local;
    }
};

TEST_F(Published, APublishRefusedForNoNameNoUIDOrABusyAlbumSaysSoTwice) {
    struct Row {
        const char *remove;
        bool busy;
        NSInteger code;
    };
    const Row rows[] = {{"TBPhotoAlbumName", false, 200}, {"TBPhotoAlbumUID", false, 201}, {nullptr, true, 100}};
    for (const Row &row : rows) {
        SetUp();
        status.reports.clear();
        if (row.remove) album->removePropertyForKey(S(row.remove));
        if (row.busy) album->setUpdateOperation(makeRef<KRHUpdateOperation>());
        Ref<NSError> error = album->publishNow();
        ASSERT_TRUE(error) << row.code;
        EXPECT_EQ(str(error->domain()), "TBErrorDomain");
        EXPECT_EQ(error->code(), row.code);
        EXPECT_EQ(status.codes(), (std::vector<int32_t>{3}));
        album->setUpdateOperation(nullptr);
        album = makeRef<TBPublishedPhotoAlbum>("KRHPublishServiceCumulo"_ns);
    }
    EXPECT_TRUE(services.queued.empty());
}

TEST_F(Published, APublishCopiesTheAlbumIntoItsDatabaseAndQueuesOneOperation) {
    services.gallery = true;
    services.frames = 2;
    contents.login = "anna"_ns;
    album->setProperty("At dawn"_ns, "TBPhotoAlbumComments"_ns);
    album->setProperty("LIB-9"_ns, "TBPhotoDBUID"_ns);
    album->setProperty(NSNumber::numberWithInt(3), "TBPhotoAlbumSortOrder"_ns);
    album->setProperty("b"_ns, "TBPhotoAlbumKeyPhotoUID"_ns);
    album->setProperty(""_ns, "TBPhotoAlbumRollInfo"_ns);
    album->setProperty("own"_ns, "KRHPublishServiceCumulo"_ns);
    album->setProperty("http://gallery.example/anna/Quay"_ns, "TBPhotoAlbumSubscribeURL"_ns);
    contents.order = {"c", "a", "b"};

    EXPECT_FALSE(album->publishNow());
    EXPECT_EQ(services.made, (std::vector<std::string>{"publish"}));
    ASSERT_EQ(services.queued.size(), 1u);
    EXPECT_EQ(album->updateOperation().get(), services.queued[0].get());
    EXPECT_TRUE(status.reports.empty());
    EXPECT_TRUE(contents.preparedWith);
    EXPECT_EQ(info("KRHPublishSetNameKey"), "Quay");
    EXPECT_EQ(info("KRHPublishSetCommentsKey"), "At dawn");
    EXPECT_EQ(info("KRHPublishSetUIDKey"), "U-1");
    EXPECT_EQ(info("KRHPublicationSourceUIDKey"), "LIB-9");
    EXPECT_EQ(kr_cast<NSNumber>(album->photoDB()->informationForKey("KRHPublishSetSortOrderKey"_ns))->intValue(), 3);
    EXPECT_EQ(info("KRHPublishSetKeyPhotoUIDKey"), "b");
    EXPECT_EQ(info("KRHPublishServiceCumulo"), "own");
    EXPECT_EQ(info("KRHPublishSetRollInfoKey"), "<nil>");
    EXPECT_EQ(info("KRHPublishSetUserOrderKey"), "c,a,b");
    EXPECT_EQ(info("KRHPublishSetSpriteUIDsKey"), "c,b");
    EXPECT_TRUE(album->photoDB()->isLive());
    ASSERT_EQ(services.plugins.size(), 1u);
    EXPECT_EQ(services.plugins[0]->user, "anna");

    // A second request while it runs is refused; the sync form makes a sync.
    EXPECT_EQ(album->updateNow()->code(), 100);
    album->setUpdateOperation(nullptr);
    EXPECT_FALSE(album->updateNow());
    EXPECT_EQ(services.made, (std::vector<std::string>{"publish", "sync"}));
}

TEST_F(Published, WithoutTheGalleryNoStripIsWrittenAndAFailedOperationIsRefusedButQueued) {
    services.operationError = NSError::errorWithDomain("Net"_ns, 5, nullptr);
    Ref<NSError> error = album->publishNow();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 5);
    EXPECT_EQ(services.queued.size(), 1u);
    EXPECT_EQ(status.codes(), (std::vector<int32_t>{3}));
    EXPECT_EQ(info("KRHPublishSetSpriteUIDsKey"), "<nil>");
}

TEST_F(Published, ReorderingWalksTheAlbumsListByIndexExchangingPhotos) {
    // Worked by hand: each listed UID counts, the database exchanges two photos.
    contents.order = {"c", "a", "b"};
    album->_updatePhotosOrder();
    EXPECT_EQ(strings(album->orderedPhotoUIDs()), (std::vector<std::string>{"c", "a", "b"}));
    contents.order = {"x", "b", "c", "a"};
    album->_updatePhotosOrder();
    // x missing; b 2→1: c,b,a; c 0→2: a,b,c; a 0→3 out of range: kept.
    EXPECT_EQ(strings(album->orderedPhotoUIDs()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(Published, LocalChangesMarkThePhotosLinkAndVersions) {
    album->photoDB()->setInformation("a,c"_ns, "KRHPublishSetSpriteUIDsKey"_ns);
    const auto content = record("b")->contentVersion()->intValue();
    const auto properties = record("b")->propertiesVersion()->intValue();
    const auto albumVersion = album->photoDB()->version()->intValue();
    album->markPhotoWithUIDasModified("b"_ns, true);
    EXPECT_EQ(localState("b"), 5);
    EXPECT_EQ(record("b")->propertiesVersion()->intValue(), properties + 1);
    EXPECT_EQ(record("b")->contentVersion()->intValue(), content);
    EXPECT_TRUE(album->needsUpdate());
    EXPECT_EQ(album->photoDB()->version()->intValue(), albumVersion);

    album->markPhotoWithUIDasModified("b"_ns, false);
    EXPECT_EQ(localState("b"), 4);
    EXPECT_EQ(record("b")->contentVersion()->intValue(), content + 1);
    EXPECT_FALSE(album->photoDB()->informationForKey("KRHPublishSetForceRegenerateSpriteKey"_ns));

    // A photo of the strip whose full image changed makes the strip be drawn again.
    album->markPhotoWithUID("c"_ns, 7);
    EXPECT_TRUE(kr_cast<NSNumber>(album->photoDB()->informationForKey("KRHPublishSetForceRegenerateSpriteKey"_ns))
                    ->boolValue());
    EXPECT_EQ(album->photoDB()->version()->intValue(), albumVersion + 1);
    album->markPhotoWithUID("missing"_ns, 4);
}

TEST_F(Published, ARemovedPhotoIsNotWantedBackAndANewOneJoins) {
    record("b")->setPublicationUID("PUB-b"_ns);
    album->deletePhotoWithUID("b"_ns);
    EXPECT_EQ(strings(album->orderedPhotoUIDs()), (std::vector<std::string>{"a", "c"}));
    Ref<NSMutableSet> unwanted = subscribeUnwantedPhotoUIDs(id(album->photoDB()));
    ASSERT_TRUE(unwanted);
    EXPECT_TRUE(unwanted->containsObject("PUB-b"_ns));
    EXPECT_TRUE(album->needsUpdate());
    album->deletePhotoWithUID("b"_ns);
    contents.order = {"a", "c", "d"};
    album->newPhotoWithUID("d"_ns);
    EXPECT_EQ(strings(album->orderedPhotoUIDs()), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(record("d")->photoAlbum(), album.get());
}

TEST_F(Published, UnpublishingQueuesOneOperationUnlessOneRuns) {
    EXPECT_FALSE(album->unpublishNow());
    EXPECT_EQ(services.made, (std::vector<std::string>{"unpublish"}));
    EXPECT_EQ(album->unpublishNow()->code(), 100);
    EXPECT_EQ(services.queued.size(), 1u);
}

TEST_F(Published, TheServerNamingTheFolderGivesTheAlbumItsAddresses) {
    services.gallery = true;
    album->setProperty("anna"_ns, "KRHPublishServerUsernameKey"_ns);
    album->servicePlugin();
    album->photoDB()->setInformation("http://dav.example/anna/Quay/"_ns, "KRHSubscribeURLKey"_ns);
    album->setRemoteDirectory("Quay"_ns);
    EXPECT_EQ(str(album->propertyForKey("TBPhotoAlbumRemoteURL"_ns)), "http://dav.example/anna/Quay/");
    EXPECT_EQ(str(album->propertyForKey("TBPhotoAlbumSubscribeURL"_ns)), "http://gallery.example/anna/Quay");
    EXPECT_EQ(services.plugins[0]->subscribeURL, "http://gallery.example/anna/Quay");
}

// ---- Subscriptions

struct Subscribed : ::testing::Test {
    FakeServices services;
    FakeContents contents;
    FakeStatus status;
    Ref<TBSubscribedPhotoAlbum> album = makeRef<TBSubscribedPhotoAlbum>("KRHRSSServiceKey"_ns);
    void SetUp() override {
        album->setAlbumContentsDelegate(&contents);
        album->setUpdateDelegate(&status);
    }
};

TEST_F(Subscribed, AnAddressIsParsedIntoThePluginOfItsHost) {
    struct Row {
        const char *address, *service;
        bool gallery;
    };
    const Row rows[] = {{"http://feeds.example:8080/photos/rss", "KRHRSSServiceKey", false},
                        {"http://GALLERY.example/anna/Quay", "KRHPublishServiceCumulo", true}};
    services.gallery = true;
    for (const Row &row : rows) {
        auto subscription = makeRef<TBSubscribedPhotoAlbum>("KRHRSSServiceKey"_ns);
        subscription->setAlbumContentsDelegate(&contents);
        subscription->setProperty(S(row.address), "TBPhotoAlbumSubscribeURL"_ns);
        const size_t before = services.queued.size();
        EXPECT_FALSE(subscription->updateNow());
        ASSERT_EQ(services.queued.size(), before + 1);
        const auto &plugin = services.plugins.back();
        EXPECT_EQ(plugin->service, row.service) << row.address;
        EXPECT_EQ(plugin->subscribeURL, row.address);
        EXPECT_EQ(plugin->domain, row.gallery ? "/" : "");
        EXPECT_EQ(str(subscription->photoDB()->informationForKey("KRHPublishServerSetPathKey"_ns)), "/");
        EXPECT_TRUE(subscription->needsUpdate());
        subscription->setUpdateOperation(nullptr);
    }
    EXPECT_EQ(services.made, (std::vector<std::string>{"subscribe", "subscribe"}));
}

TEST_F(Subscribed, AnAddressThatCannotBeParsedEndsAtOnceWithoutItsPassword) {
    album->setProperty("http://u:pw-9Zq@/"_ns, "TBPhotoAlbumSubscribeURL"_ns);
    Ref<NSError> error = album->updateNow();
    ASSERT_TRUE(error);
    EXPECT_EQ(str(error->domain()), "NSURLErrorDomain");
    EXPECT_EQ(error->code(), -1000);
    ASSERT_EQ(status.codes(), (std::vector<int32_t>{4}));
    auto told = kr_cast<NSError>(status.reports[0].properties->objectForKey("TBPhotoAlbumUpdateStatusError"_ns));
    ASSERT_TRUE(told);
    EXPECT_EQ(told->code(), -1000);
    EXPECT_EQ(str(told->localizedDescription()).find("pw-9Zq"), std::string::npos);
    EXPECT_TRUE(services.queued.empty());
}

TEST_F(Subscribed, APluginOfAnotherUserIsMadeAgain) {
    album->setProperty("http://feeds.example/rss"_ns, "TBPhotoAlbumSubscribeURL"_ns);
    contents.login = "anna"_ns;
    album->updateNow();
    album->setUpdateOperation(nullptr);
    album->updateNow();
    album->setUpdateOperation(nullptr);
    EXPECT_EQ(services.plugins.size(), 1u);
    contents.login = "ben"_ns;
    album->updateNow();
    ASSERT_EQ(services.plugins.size(), 2u);
    EXPECT_EQ(services.plugins[1]->user, "ben");
}

TEST_F(Subscribed, PreviewsOnlyOffResetsTheBagAndAPhotoAsksForItsImagesAgain) {
    album->setProperty("http://feeds.example/rss"_ns, "TBPhotoAlbumSubscribeURL"_ns);
    auto record = makeRef<KRHPhotoObjectImpl>();
    record->setUID("p"_ns);
    album->photoDB()->addPhoto(record);
    album->photoDB()->resetDiffBag();  // on the service already
    album->photoDB()->markDiffBagChangedToState(4, record);
    auto state = [&] {
        NSInteger local = -1, distant = -1;
        album->photoDB()->diffBag()->getLocalState(&local, &distant, "p"_ns);
        return local;
    };
    album->setSubscribeToPreviewsOnly(true);
    EXPECT_EQ(state(), 4);  // switching on keeps the bag
    album->setSubscribeToPreviewsOnly(false);
    EXPECT_EQ(state(), 0);  // switching off resets the bag: every photo's local state is None

    album->updatePhotoWithUID("p"_ns, true);
    EXPECT_EQ(state(), 4);
    auto flag = [&](const char *key) {
        auto n = kr_cast<NSNumber>(record->informationForKey(S(key)));
        return n && n->boolValue();
    };
    EXPECT_TRUE(flag("KRHPhotoObjectMustDownloadPreviewImage"));
    EXPECT_FALSE(flag("KRHPhotoObjectMustDownloadFullImage"));
    EXPECT_EQ(services.queued.size(), 1u);
    album->setUpdateOperation(nullptr);
    album->updatePhotoWithUID("p"_ns, false);
    EXPECT_TRUE(flag("KRHPhotoObjectMustDownloadFullImage"));
    EXPECT_EQ(services.queued.size(), 2u);
}

}  // namespace

namespace {

TEST(TBPublishedPhotoAlbumTest, WithoutUpdateServicesEveryRequestIsRefusedNotLeftRunning) {
    webfakes::FakeContents contents;
    webfakes::FakeStatus status;
    contents.order = {"a"};
    auto album = makeRef<TBPublishedPhotoAlbum>("KRHPublishServiceCumulo"_ns);
    album->setAlbumContentsDelegate(&contents);
    album->setUpdateDelegate(&status);
    album->setProperty("Quay"_ns, "TBPhotoAlbumName"_ns);
    album->setProperty("U-1"_ns, "TBPhotoAlbumUID"_ns);
    EXPECT_TRUE(album->publishNow());
    EXPECT_TRUE(album->updateNow());
    EXPECT_TRUE(album->unpublishNow());
    EXPECT_EQ(status.codes(), (std::vector<int32_t>{3, 3, 3}));
    EXPECT_FALSE(album->isUpdating());
}

}  // namespace
