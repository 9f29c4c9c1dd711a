// What a sync brings into the library through a published album or a
// subscription: photos made from downloaded items (their event, files and
// ids), a trashed photo coming back, files that arrive, the album's values
// from the service, and what a sync sends first.
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/Publish/Albums/PublishFakes.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishWebAlbum.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumPublishing.h"
#include "SqDB/SqDB.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <set>
#include <string>
#include <vector>

namespace {

class PublishedAlbumDownloadsTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        fixtures::startVirtualScreen(NSMakeSize(1024, 768));
        // The store warns of a change outside a write transaction, as the program's defaults have it.
        AlbumTestPinEnvironment();  // the defaults' own folder first
        NSUserDefaults::standardUserDefaults()->registerDefaults(
            NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithBool(true), "WarnTransactions3"_ns));
        openLibrary(3);
        db->beginWriteTransaction();
        published = PublishedAlbum::initWithDB(db, db->nextKeyAndIncrement(), true);
        published->setName("Harbour"_ns);
        published->setGroup(kPublishedGroup);
        published->setPublishServiceKey("vnd.test.Gallery"_ns);
        published->createPublishedAlbumAtLocation("harbour"_ns);
        published->addWithArray({photos[0]});
        SqPublishedAlbumSetPendingPublish(published->sqPublishedAlbum(), NSSet::set());
        subscription = makeRef<SubscribedAlbum>();
        subscription->setKey(db->nextKeyAndIncrement());
        subscription->setDB(db);
        subscription->setName("Coast"_ns);
        subscription->setSubscriptionURL("http://photos.example.org/feeds/coast.xml"_ns);
        db->endTransaction();
    }
    void TearDown() override {
        subscription->prepareForRelease();
        published->prepareForRelease();
        AlbumSampleLibraryTest::TearDown();
        fixtures::stopVirtualScreen();
    }
    // A downloaded item's values (no id when empty).
    static Ref<NSDictionary> item(const std::string &uid, const char *upload) {
        auto properties = NSMutableDictionary::dictionary();
        if (!uid.empty()) properties->setObject(NSString::stringWithUTF8String(uid.c_str()), "TBPhotoUID"_ns);
        properties->setObject(NSString::stringWithUTF8String(upload), "KRHPublishPhotoUploadPath"_ns);
        return properties;
    }
    KRPhotoInfo *photoOf(const Ref<NSString> &uid) { return uid ? db->photoForUID(uid) : nullptr; }
    static std::string relativePath(KRPhotoInfo *photo, int32_t kind) {
        KRSubscribedImage *image = photo->subscribedImage(kind);
        Ref<NSString> path = image ? image->fileInfo().relativePath() : nullptr;
        return path ? path->UTF8String() : "";
    }
    static bool endsWith(const std::string &text, const std::string &end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    FakeServices services;
    Ref<PublishedAlbum> published;
    Ref<SubscribedAlbum> subscription;
};

TEST_F(PublishedAlbumDownloadsTest, ASubscriptionMakesAPhotoOfItsOwnInANewEventNamedAfterIt) {
    Ref<NSString> known = db->photoForKey(photos[0])->uid();
    const size_t before = db->allKeys()->count();
    Ref<NSString> uid = subscription->createNewPhotoWithInitialProperties(item(known->UTF8String(), "IMG_0042"));
    KRPhotoInfo *photo = photoOf(uid);
    ASSERT_TRUE(photo);
    EXPECT_FALSE(uid->isEqualToString(known)) << "a subscription never takes the service's id";
    EXPECT_NE(photo->key(), photos[0]);
    EXPECT_EQ(db->allKeys()->count(), before + 1);
    EXPECT_TRUE(subscription->hasPhoto(photo->key()));
    EXPECT_TRUE(photo->isVisible());
    EXPECT_FALSE(photo->showInLibrary()) << "it belongs to the web album only";
    ASSERT_TRUE(photo->roll());
    EXPECT_EQ(photo->roll()->name(true, false)->UTF8String(), "Coast");
    EXPECT_EQ(subscription->sqPublishedAlbum()->rollKey, photo->roll()->key()) << "the event becomes the album's";
    EXPECT_TRUE(endsWith(relativePath(photo, kKRImageCurrent), "/IMG_0042.jpg")) << relativePath(photo, kKRImageCurrent);
    EXPECT_TRUE(endsWith(relativePath(photo, kKRImageThumbnail), ".jpg")) << relativePath(photo, kKRImageThumbnail);
    EXPECT_EQ(photo->subscribedImage(kKRImageCurrent)->state(), KRSubscribedImage::kStateNone) << "not arrived yet";

    // A second item joins the same event.
    KRPhotoInfo *second = photoOf(subscription->createNewPhotoWithInitialProperties(item("", "IMG_0043")));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->roll(), photo->roll());
}

TEST_F(PublishedAlbumDownloadsTest, TwoItemsOfOneSyncWithOneUploadNameGetTwoFiles) {
    subscription->_beginPublishOperation();
    KRPhotoInfo *a = photoOf(subscription->createNewPhotoWithInitialProperties(item("", "beach")));
    KRPhotoInfo *b = photoOf(subscription->createNewPhotoWithInitialProperties(item("", "beach")));
    ASSERT_TRUE(a && b);
    const std::string pa = relativePath(a, kKRImageCurrent), pb = relativePath(b, kKRImageCurrent);
    ASSERT_TRUE(endsWith(pa, "/beach.jpg")) << pa;
    // The second name reserved in the operation takes the trailing count "_2", in the same folder.
    EXPECT_EQ(pb, pa.substr(0, pa.size() - std::string("beach.jpg").size()) + "beach_2.jpg");
    EXPECT_NE(relativePath(a, kKRImageThumbnail), relativePath(b, kKRImageThumbnail)) << relativePath(a, kKRImageThumbnail) << " " << relativePath(b, kKRImageThumbnail);
    ASSERT_TRUE(subscription->reservedPaths());
    EXPECT_GE(subscription->reservedPaths()->size(), 4u);
    subscription->_endPublishOperation();
}

TEST_F(PublishedAlbumDownloadsTest, AnItemOfATrashedPhotosIdBringsThatPhotoBackIntoTheAlbum) {
    Album *trash = mgr->trashAlbum();
    ASSERT_TRUE(trash);
    KRPhotoInfo *trashed = db->photoForKey(photos[2]);
    Ref<NSString> uid = trashed->uid();
    db->beginWriteTransaction();
    trash->addWithArray({photos[2]});
    trashed->setVisible(false, true);
    SqPublishedAlbumSetPendingPublish(published->sqPublishedAlbum(), NSSet::setWithObject(uid));
    db->endTransaction();
    const size_t before = db->allKeys()->count();

    Ref<NSString> answered = published->createNewPhotoWithInitialProperties(item(uid->UTF8String(), "x"));
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered->isEqualToString(uid));
    EXPECT_EQ(db->allKeys()->count(), before) << "no new photo";
    EXPECT_TRUE(trashed->isVisible());
    EXPECT_FALSE(trash->hasPhoto(photos[2]));
    EXPECT_TRUE(published->hasPhoto(photos[2]));
    EXPECT_EQ(published->pendingPublish()->count(), 0u) << "no longer waiting for its upload";
}

TEST_F(PublishedAlbumDownloadsTest, APreviewArrivesWithItsSizeOnlyWhenBothSidesAreGiven) {
    KRPhotoInfo *photo = photoOf(subscription->createNewPhotoWithInitialProperties(item("", "pier")));
    ASSERT_TRUE(photo);
    KRSubscribedImage *thumb = photo->subscribedImage(kKRImageThumbnail);
    ASSERT_TRUE(thumb);
    auto noHeight = NSMutableDictionary::dictionary();
    noHeight->setObject(NSNumber::numberWithBool(true), "TBPhotoLocalPreviewIsUpdated"_ns);
    noHeight->setObject(NSNumber::numberWithInt(240), "KRHPublishPhotoPreviewWidthKey"_ns);
    subscription->updatePropertiesForPhoto(noHeight, photo);
    EXPECT_EQ(thumb->state(), KRSubscribedImage::kStateNone);

    auto both = NSMutableDictionary::dictionaryWithDictionary(noHeight);
    both->setObject(NSNumber::numberWithInt(160), "KRHPublishPhotoPreviewHeightKey"_ns);
    subscription->updatePropertiesForPhoto(both, photo);
    EXPECT_EQ(thumb->state(), KRSubscribedImage::kStateLoaded);
    CGSize size = photo->imageSize(kKRImageThumbnail, false);
    EXPECT_EQ(size.width, 240);
    EXPECT_EQ(size.height, 160);
    EXPECT_EQ(photo->subscribedImage(kKRImageCurrent)->state(), KRSubscribedImage::kStateNone);
}

// A file arriving marks its photo changed from within a write transaction
// (the store warns of any write outside one): a preview on its own, and a
// full image with its thumbnail rebuilt.
TEST_F(PublishedAlbumDownloadsTest, AnArrivingFileChangesItsPhotoOnlyInAWriteTransaction) {
    db->clearLoadingFlag();  // loaded, as the program's library is once open: its writes are watched
    const struct {
        const char *flag;
        bool withSize;
    } arrivals[] = {{"TBPhotoLocalPreviewIsUpdated", true}, {"TBPhotoLocalFileIsUpdated", false}};
    for (const auto &arrival : arrivals) {
        SCOPED_TRACE(arrival.flag);
        KRPhotoInfo *photo = photoOf(subscription->createNewPhotoWithInitialProperties(item("", "mole")));
        ASSERT_TRUE(photo);
        auto arrived = NSMutableDictionary::dictionary();
        arrived->setObject(NSNumber::numberWithBool(true), NSString::stringWithUTF8String(arrival.flag));
        if (arrival.withSize) {
            arrived->setObject(NSNumber::numberWithInt(240), "KRHPublishPhotoPreviewWidthKey"_ns);
            arrived->setObject(NSNumber::numberWithInt(160), "KRHPublishPhotoPreviewHeightKey"_ns);
        }
        std::vector<std::string> warnings;
        kr::setLogSink([&](const std::string &line) {
            if (line.find("Transaction Warning") != std::string::npos) warnings.push_back(line);
        });
        subscription->updatePropertiesForPhoto(arrived, photo);
        kr::setLogSink(nullptr);
        EXPECT_EQ(warnings, std::vector<std::string>{});
    }
}

TEST_F(PublishedAlbumDownloadsTest, AFullImageArrivesAndJoinsTheSyncedPhotos) {
    subscription->_beginPublishOperation();
    KRPhotoInfo *photo = photoOf(subscription->createNewPhotoWithInitialProperties(item("", "dune")));
    ASSERT_TRUE(photo);
    auto full = NSMutableDictionary::dictionary();
    full->setObject(NSNumber::numberWithBool(true), "TBPhotoLocalFileIsUpdated"_ns);
    full->setObject("Dune at dusk"_ns, "TBPhotoTitle"_ns);
    subscription->updatePropertiesForPhoto(full, photo);
    EXPECT_EQ(photo->subscribedImage(kKRImageCurrent)->state(), KRSubscribedImage::kStateLoaded);
    ASSERT_TRUE(subscription->syncedPhotos());
    EXPECT_EQ(subscription->syncedPhotos()->count(), 1u);
    subscription->_endPublishOperation();

    // Without a file flag only the values are taken.
    auto valuesOnly = NSMutableDictionary::dictionary();
    valuesOnly->setObject(NSNumber::numberWithBool(true), "TBPhotoUserHidden"_ns);
    subscription->updatePropertiesForPhoto(valuesOnly, photo);
    subscription->updatePropertiesForPhoto(NSDictionary::dictionary(), photo);
}

TEST_F(PublishedAlbumDownloadsTest, TheServicesAlbumValuesReplaceOnlyWhatDiffers) {
    auto properties = NSMutableDictionary::dictionary();
    properties->setObject("Harbour at night"_ns, "KRHPublishSetNameKey"_ns);
    properties->setObject("Taken from the pier"_ns, "KRHPublishSetCommentsKey"_ns);
    properties->setObject(NSNumber::numberWithInt(published->sortOrder()), "KRHPublishSetSortOrderKey"_ns);
    properties->setObject("large"_ns, "KRHPublishSetRequestedSizesKey"_ns);
    published->_updatePropertiesMainThread(properties);
    EXPECT_EQ(published->name()->UTF8String(), "Harbour at night");
    EXPECT_EQ(published->comments()->UTF8String(), "Taken from the pier");
    Ref<NSDictionary> settings = published->publishedSettings();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->objectForKey("KRHPublishSetNameKey"_ns));
    EXPECT_TRUE(settings->objectForKey("KRHPublishSetCommentsKey"_ns));
    EXPECT_FALSE(settings->objectForKey("KRHPublishSetSortOrderKey"_ns)) << "the same order is not stored";
    auto sizes = kr_cast<NSString>(settings->objectForKey("KRHPublishSetRequestedSizesKey"_ns));
    ASSERT_TRUE(sizes);
    EXPECT_EQ(sizes->UTF8String(), "large");
}

TEST_F(PublishedAlbumDownloadsTest, EventsTheServiceListsJoinTheLibraryUnlessKnown) {
    KRRoll *known = db->photoForKey(photos[0])->roll();
    ASSERT_TRUE(known);
    db->beginWriteTransaction();
    if (!known->uid()) known->setUid("library-roll-1"_ns);
    db->endTransaction();
    const std::string xml = "<rolls><roll><useritemguid>" + known->uid()->UTF8String() +
                            "</useritemguid><name>Known</name></roll>"
                            "<roll><useritemguid>feed-roll-7</useritemguid><name>Jetty</name></roll></rolls>";
    auto properties = NSMutableDictionary::dictionary();
    properties->setObject(NSString::stringWithUTF8String(xml.c_str()), "KRHPublishSetRollInfoKey"_ns);
    published->_updatePropertiesMainThread(properties);
    KRRoll *jetty = db->rollForUID("feed-roll-7"_ns);
    ASSERT_TRUE(jetty) << "an element the event reader takes";
    EXPECT_EQ(jetty->name(true, false)->UTF8String(), "Jetty");
    EXPECT_EQ(known->name(true, false)->UTF8String(), "Roll 1") << "a known event keeps the sample library's name";
}

// What the web album is told of a photo of the opened library, through the
// published album's contents: its caption, keywords and rating as the
// sample library holds them ("Photo n", Family on photo 1, Travel on photo 2,
// the rating n - 1).
TEST_F(PublishedAlbumDownloadsTest, TheWebAlbumIsToldEachPhotosCaptionKeywordsAndRating) {
    auto contents = std::make_shared<PublishWebAlbumContents>(*published);
    const struct {
        size_t photo;
        const char *caption;
        std::vector<std::string> keywords;
        unsigned long rating;
    } cases[] = {{0, "Photo 1", {"Family"}, 0}, {1, "Photo 2", {"Travel"}, 1}, {2, "Photo 3", {}, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        Ref<NSDictionary> told = contents->allPropertiesForPhotoWithUID(db->photoForKey(photos[c.photo])->uid());
        ASSERT_TRUE(told);
        auto caption = kr_cast<NSString>(told->objectForKey("TBPhotoComments"_ns));
        EXPECT_EQ(caption ? caption->UTF8String() : "<none>", c.caption);
        std::vector<std::string> keywords;
        if (auto list = kr_cast<NSArray>(told->objectForKey("TBPhotoKeywords"_ns)))
            for (const id &k : *list) keywords.push_back(kr_cast<NSString>(k)->UTF8String());
        EXPECT_EQ(keywords, c.keywords);
        auto rating = kr_cast<NSNumber>(told->objectForKey("TBPhotoRanking"_ns));
        ASSERT_TRUE(rating);
        EXPECT_EQ(rating->unsignedLongValue(), c.rating);
    }
    contents->detach();
}

// What the service tells of a subscribed photo reaches the library's
// database, as SQLite reads it: the title as its caption, the description as
// its comments, the keywords (a new one made) and the ranking.
TEST_F(PublishedAlbumDownloadsTest, AServicesPhotoValuesReachTheLibrarysDatabase) {
    auto contents = std::make_shared<PublishWebAlbumContents>(*subscription);
    auto keywords = NSMutableArray::array();
    keywords->addObject("Travel"_ns);
    keywords->addObject("Harbour"_ns);
    const uint32_t key = photos[1];
    contents->updatePropertiesForPhotoWithUID(
        NSDictionary::dictionaryWithObjectsAndKeys("Quay at dawn"_ns, "TBPhotoComments"_ns, "Fog lifting"_ns,
                                                   "TBPhotoDescription"_ns, keywords, "TBPhotoKeywords"_ns,
                                                   NSNumber::numberWithUnsignedLong(4), "TBPhotoRanking"_ns),
        db->photoForKey(key)->uid());
    contents->detach();
    const std::string file = root.path + "/" + SqDBMainFileName(), where = " WHERE primaryKey = " + std::to_string(key);
    EXPECT_EQ(kr_test::queryFileTexts(file, "SELECT caption FROM SqPhotoInfo" + where),
              std::vector<std::string>{"Quay at dawn"});
    EXPECT_EQ(kr_test::queryFileTexts(file, "SELECT comments FROM SqPhotoInfo" + where),
              std::vector<std::string>{"Fog lifting"});
    EXPECT_EQ(kr_test::queryFileTexts(file, "SELECT ranking FROM SqPhotoInfo" + where), std::vector<std::string>{"4"});
    EXPECT_EQ(kr_test::queryFileTexts(file, "SELECT k.title FROM KeywordsPhotosJoin j JOIN SqKeyword k ON "
                                            "k.primaryKey = j.sqKeyword WHERE j.sqPhotoInfo = " +
                                                std::to_string(key) + " ORDER BY k.title"),
              (std::vector<std::string>{"Harbour", "Travel"}));
}

TEST_F(PublishedAlbumDownloadsTest, ASyncSendsTheAlbumsValuesAndItsSiblingsOrder) {
    db->beginWriteTransaction();
    Ref<PublishedAlbum> other = PublishedAlbum::initWithDB(db, db->nextKeyAndIncrement(), true);
    other->setName("Dunes"_ns);
    other->setGroup(kPublishedGroup);
    other->setUID("album-dunes"_ns);
    published->setUID("album-harbour"_ns);
    mgr->addAlbum(other, nullptr);
    mgr->addAlbum(published, nullptr);
    db->endTransaction();
    ASSERT_TRUE(db->uid());
    auto properties = NSMutableDictionary::dictionary();
    published->prepareToSyncWithProperties(properties);
    auto text = [&](const char *key) {
        auto value = kr_cast<NSString>(properties->objectForKey(NSString::stringWithUTF8String(key)));
        return value ? std::string(value->UTF8String()) : std::string("(none)");
    };
    EXPECT_EQ(text("KRHPublicationServiceKey"), "vnd.test.Gallery");
    EXPECT_EQ(text("TBPhotoAlbumName"), "Harbour");
    EXPECT_EQ(text("TBPhotoAlbumUID"), published->uid()->UTF8String());
    EXPECT_EQ(text("TBPhotoDBUID"), db->uid()->UTF8String());
    EXPECT_TRUE(kr_cast<NSNumber>(properties->objectForKey("TBPhotoAlbumSortOrder"_ns)));
    EXPECT_NE(text("TBPhotoAlbumRollInfo").find("<rolls>"), std::string::npos) << "photo 1's event";
    const std::string order = text("TBPhotoShareAlbumOrder");
    const std::string mine = published->uid()->UTF8String(), theirs = other->uid()->UTF8String();
    ASSERT_NE(order.find(mine), std::string::npos) << order;
    ASSERT_NE(order.find(theirs), std::string::npos) << order;
    const bool mineFirst = order.find(mine) < order.find(theirs);

    published->setPublishServiceKey("KRHPublishServiceCumulo"_ns);
    auto reversed = NSMutableDictionary::dictionary();
    reversed->setObject("kept"_ns, "TBPhotoDBUID"_ns);
    published->prepareToSyncWithProperties(reversed);
    const std::string backwards = kr_cast<NSString>(reversed->objectForKey("TBPhotoShareAlbumOrder"_ns))->UTF8String();
    EXPECT_EQ(backwards.find(mine) < backwards.find(theirs), !mineFirst) << "the maker's gallery lists them last to first";
    EXPECT_EQ(kr_cast<NSString>(reversed->objectForKey("TBPhotoDBUID"_ns))->UTF8String(), "kept");
    other->prepareForRelease();
}

}  // namespace
