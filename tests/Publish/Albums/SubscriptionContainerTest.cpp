// The group of subscriptions that older album data archives hold around the
// subscribed albums: its identity, its eject button, and the albums manager,
// which knows it only by its class name, lifting the subscriptions out of it.
#include "Publish/Albums/PublishAlbumKinds.h"
#include "Publish/Albums/SubscriptionContainer.h"
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/Publish/Albums/PublishFakes.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumMgr.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Security/Keychain.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class SubscriptionContainerTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        PublishRegisterAlbumClasses();
        fixtures::startVirtualScreen(NSMakeSize(1024, 768));
        PublishedAlbum::setProtectionKeychain(&keychain);
        openLibrary(3);
        album = makeRef<SubscribedAlbum>();
        db->beginWriteTransaction();
        album->setKey(db->nextKeyAndIncrement());
        album->setDB(db);
        album->setName("Harbour"_ns);
        album->setSubscriptionURL("http://photos.example.org/feeds/harbour.xml"_ns);
        db->endTransaction();
        web = services.web;
        ASSERT_TRUE(web);
        web->forget();
    }
    void TearDown() override {
        settle();
        album->prepareForRelease();
        AlbumSampleLibraryTest::TearDown();
        PublishedAlbum::setProtectionKeychain(nullptr);
        fixtures::stopVirtualScreen();
    }
    bool heard(const std::string &call) {
        return AlbumRunMainLoopUntil([&] {
            auto calls = web->heard();
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        });
    }
    void settle() {
        for (int i = 0; i < 20; ++i)
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, KRClock::current().now() + 0.005);
    }
    // The web album's update ends without error.
    void endUpdate() {
        auto properties = NSMutableDictionary::dictionary();
        properties->setObject("TBPhotoAlbumUpdateStatusUpdateOperation"_ns, "TBPhotoAlbumUpdateStatusOperationType"_ns);
        web->updating = false;
        album->statusUpdated(4, properties);
    }

    MemoryPasswordItemKeychain keychain;
    FakeServices services;
    Ref<SubscribedAlbum> album;
    std::shared_ptr<FakeWebAlbum> web;
};

// An album's update shows (or no longer shows) its progress.
void showProgress(Album &album, bool wanted) {
    Ref<DVMessage> m = DVMessage::messageWithTarget(id(&album), Album::kAlbumProgressUpdateTask);
    m->setValue(NSNumber::numberWithBool(wanted), kAlbumProgressWantedKey);
    album._updateProgressMsg(m);
}

Ref<NSNumber> number(unsigned long value) { return NSNumber::numberWithUnsignedLong(value); }

}  // namespace

// Its identity, also after reading an old archive's dictionary, and its eject
// button, which is offered while no subscription shows an update and then
// refreshes each subscription under it (other children are passed over).
TEST_F(SubscriptionContainerTest, TheSubscriptionsGroupRefreshesEverySubscriptionUnlessOneIsUpdating) {
    auto container = makeRef<SubscriptionContainer>();
    EXPECT_EQ(std::string(container->name()->UTF8String()), "Subscriptions");
    EXPECT_EQ(std::string(container->nameWithCount()->UTF8String()), "Subscriptions");
    EXPECT_EQ(std::string(container->iconNameUsingLargeAppearance(false)->UTF8String()), "sl-icon-small_subscriptions");
    EXPECT_EQ(std::string(container->iconNameUsingLargeAppearance(true)->UTF8String()), "sl-icon_subscriptions");
    EXPECT_EQ(container->defaultGroup(), 256u);
    EXPECT_EQ(container->group(), 256u);
    EXPECT_EQ(container->aeAlbumType(), FourCC("subc"));
    EXPECT_EQ(container->ejectAction(), 4);
    EXPECT_TRUE(container->showsChildren());
    EXPECT_FALSE(container->isSelectable());
    EXPECT_FALSE(container->allowsModification());
    EXPECT_EQ(container->acceptsInternalDrop() | container->acceptsExternalDrop() | container->acceptsAlbumDrop(), 0u);

    auto read = makeRef<SubscriptionContainer>();
    read->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys("Old Feeds"_ns, "AlbumName"_ns));
    EXPECT_EQ(std::string(read->name()->UTF8String()), "Subscriptions") << "the name is the group's own";
    EXPECT_EQ(std::string(read->iconNameUsingLargeAppearance(false)->UTF8String()), "sl-icon-small_subscriptions");

    auto plain = makeRef<Album>();
    db->beginWriteTransaction();
    plain->setKey(db->nextKeyAndIncrement());
    plain->setDB(db);
    plain->setName("Not a feed"_ns);
    container->setDB(db);
    container->addChild(plain);
    container->addChild(album);
    db->endTransaction();
    ASSERT_EQ(container->visibleChildren().size(), 2u);

    EXPECT_TRUE(container->isEjectable());
    container->eject();
    EXPECT_TRUE(heard("update")) << "the subscription refreshes";
    endUpdate();
    settle();
    web->forget();

    showProgress(*album, true);
    EXPECT_FALSE(container->isEjectable()) << "a subscription is updating";
    showProgress(*album, false);
    EXPECT_TRUE(container->isEjectable());
    db->beginWriteTransaction();
    container->removeChild(album.get());
    container->removeChild(plain.get());
    db->endTransaction();
}

// An album data archive with the group around a subscription and an album:
// both are read to the top level of the library's albums, and the group
// itself is not kept.
TEST_F(SubscriptionContainerTest, TheAlbumsOfTheGroupInAnArchiveAreReadWithoutIt) {
    auto feed = makeRef<SubscribedAlbum>();
    feed->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys("Lighthouse"_ns, "Name"_ns, number(888701),
                                                                        "Key"_ns));
    auto other = makeRef<Album>();
    other->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys("Beside"_ns, "Name"_ns, number(888702),
                                                                         "Key"_ns));
    auto group = makeRef<SubscriptionContainer>();
    group->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(
        number(888700), "Key"_ns, NSArray::arrayWithObjects(feed, other), "Children"_ns));
    ASSERT_EQ(group->children().size(), 2u);

    Ref<NSArchiver> archive(new NSArchiver());
    archive->encodeInt(2);
    archive->encodeObject(group);
    archive->encodeObject(NSNumber::numberWithInt(0));
    db->beginWriteTransaction();
    mgr->readAlbumDataArchive(archive->archiverData());
    db->endTransaction();

    std::vector<std::string> top;
    for (const Ref<Album> &a : mgr->albumList()) {
        EXPECT_FALSE(a->isKindOfClass(SubscriptionContainer::classObject())) << "the group is not kept";
        EXPECT_EQ(a->parent(), nullptr);
        top.push_back(a->name()->UTF8String() + std::string(" ") + a->getClass()->name());
    }
    EXPECT_NE(std::find(top.begin(), top.end(), "Lighthouse SubscribedAlbum"), top.end());
    EXPECT_NE(std::find(top.begin(), top.end(), "Beside Album"), top.end());
    feed->prepareForRelease();
}
