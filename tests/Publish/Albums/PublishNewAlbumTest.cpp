// New published albums from the settings a service's sheet ended with, made
// by the publishing services from an album's selection: their record, photos
// up to the service's limit, key photo and texts, their place in the tree
// (the account's collection taking the display name) and their publication.
#include "Publish/Albums/PublishAlbumServices.h"

#include "tests/Publish/Albums/AlbumPublishingFixture.h"

#include "Album/PublishServiceCollection.h"
#include "model/KRPhotoInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using PublishNewAlbumTest = AlbumPublishingFixture<FakeServicesOn<PublishAlbumServices>>;

}  // namespace

// The sheet's publish answer makes a persistent published album from the
// settings, places it and starts publishing; the photo limit keeps the first photos.
TEST_F(PublishNewAlbumTest, ThePublishAnswerMakesAPlacedPublishedAlbum) {
    struct Case {
        const char *what;
        uint32_t limit;
        bool userOrder, placed;
        std::vector<int> photos;  // indexes into the sample photos
        bool alert;
        bool videos = false;  // the service takes videos
    } cases[] = {
        {"chosen photos in their order", 0, true, true, {2, 0, 3}, false},
        {"the limit keeps the first two", 2, true, true, {2, 0}, true},
        {"a service taking videos names them", 2, true, true, {2, 0}, true, true},
        {"no order: the album's photos", 0, false, true, {0, 1, 2, 3}, false},
        {"not placed: not published", 0, true, false, {2, 0, 3}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        service.answer = 1;
        service.limit = c.limit;
        service.videos = c.videos;
        services.place = c.placed;
        service.published.clear();
        services.placedAlbums.clear();
        service.extra = {{"KRHPublishServerUsernameKey", "anna"}, {"KRHPublishServerDisplayNameKey", "Anna's Gallery"}};
        if (c.userOrder)  // a UID that names no photo adds nothing
            service.extra.push_back({"KRHPublishSetUserOrderKey", uid(2) + ",no-such-photo," + uid(0) + "," + uid(3)});
        db->beginTransaction();
        const uint32_t nextKey = db->nextKey();
        db->endTransaction();
        ASSERT_EQ(album->publishSelection(nullptr, "vnd.test.Gallery"_ns, nullptr, nullptr, false), &service);
        EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
        ASSERT_EQ(services.placedAlbums.size(), 1u);
        PublishedAlbum *published = services.placedAlbums[0];
        EXPECT_TRUE(services.selected);
        EXPECT_EQ(service.published.size(), c.placed ? 1u : 0u);
        db->beginTransaction();
        EXPECT_EQ(published->key(), nextKey);
        EXPECT_TRUE(published->isPersistent());
        EXPECT_EQ(published->group(), kPublishedGroup);
        EXPECT_TRUE(published->uid() && published->uid()->length() > 0);
        EXPECT_EQ(str(published->publishServiceKey()), "vnd.test.Gallery");
        EXPECT_EQ(str(published->serviceUsername()), "anna");
        EXPECT_EQ(str(published->name()), "Holidays");
        EXPECT_EQ(str(published->comments()), "By the sea");
        EXPECT_EQ(str(published->displayName()), "Anna's Gallery");
        EXPECT_EQ(text(published->publishedSettings(), "KRHPublicationServiceKey"), "vnd.test.Gallery");
        std::vector<Key> expected;
        for (int i : c.photos) expected.push_back(photos[size_t(i)]);
        EXPECT_EQ(published->photoKeys(), expected);
        std::vector<Key> visible = published->visiblePhotoKeys();
        ASSERT_TRUE(published->keyPhotoUID());
        bool keyIsVisible = false;
        for (Key k : visible) keyIsVisible |= published->keyPhotoUID()->isEqualToString(db->photoForKey(k)->uid());
        EXPECT_TRUE(keyIsVisible) << "the key photo is one of its photos";
        db->endTransaction();
        EXPECT_EQ(service.sheet->isVisible(), false);
        // The limit's alert is a sheet on the library window.
        NSWindow *sheet = host.window->attachedSheet();
        EXPECT_EQ(sheet != nullptr, c.alert);
        if (c.alert && sheet) {
            if (c.videos)
                EXPECT_EQ(textsOf(sheet), (std::vector<std::string>{
                                              "Only the first 2 photos and videos are published",
                                              "An album of this service holds at most 2 photos and videos. The items "
                                              "beyond that were left out."}));
            else
                EXPECT_EQ(textsOf(sheet), (std::vector<std::string>{
                                              "Only the first 2 photos are published",
                                              "An album of this service holds at most 2 photos. The photos beyond "
                                              "that were left out."}));
            NSButton *ok = buttonOf(sheet, "OK");
            ASSERT_TRUE(ok);
            screen->clickView(ok);
            EXPECT_TRUE(runUntil([&] { return host.window->attachedSheet() == nullptr; }));
        }
    }
    EXPECT_EQ(host.selections, (std::vector<size_t>{0, 0, 0, 0, 0})) << "the selection is cleared each time";
}

// Without a service in the settings the online service's plug-in names it.
TEST_F(PublishNewAlbumTest, SettingsWithoutAServiceGoToTheOnlineService) {
    auto settings = NSDictionary::dictionaryWithObjectsAndKeys("Plain"_ns, "KRHPublishSetNameKey"_ns);
    album->setPublishSettings(settings);
    ASSERT_EQ(services.placedAlbums.size(), 1u);
    db->beginTransaction();
    EXPECT_EQ(str(services.placedAlbums[0]->publishServiceKey()), "KRHPublishServiceCumulo");
    EXPECT_EQ(str(services.placedAlbums[0]->name()), "Plain");
    db->endTransaction();
    EXPECT_EQ(cumulo.published.size(), 1u) << "published by its service";
}

// Placed in the tree: the albums of a second account gather in collections
// named after the accounts; an album placed in its account's collection
// gives it the display name its settings name, none keeps the one it had.
TEST_F(PublishNewAlbumTest, AnAlbumPlacedInItsAccountsCollectionGivesItTheDisplayName) {
    PublishAlbumServices placing;  // places in the library's tree
    service.extra.clear();
    struct Case {
        const char *what;
        const char *user, *display;  // display nullptr: none in the settings
        const char *collection;      // the display name of the album's collection after it
    } cases[] = {
        {"the first account stands in the section", "anna", "Anna Old", nullptr},
        {"a second account: collections", "bob", "Bob's", "Bob's"},
        {"anna's collection takes the new name", "anna", "Anna's Gallery", "Anna's Gallery"},
        {"no name: the collection keeps its own", "anna", nullptr, "Anna's Gallery"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto settings = NSMutableDictionary::dictionary();
        settings->setObject("vnd.test.Gallery"_ns, "KRHPublicationServiceKey"_ns);
        settings->setObject(ns(c.user), "KRHPublishServerUsernameKey"_ns);
        if (c.display) settings->setObject(ns(c.display), "KRHPublishServerDisplayNameKey"_ns);
        const size_t before = service.published.size();
        placing.publishNewAlbum(*album, settings);
        ASSERT_EQ(service.published.size(), before + 1) << "placed and published";
        db->beginTransaction();
        auto *collection = kr_cast<PublishServiceCollection>(service.published.back()->parent());
        EXPECT_EQ(collection ? str(collection->displayName()) : "<none>", c.collection ? c.collection : "<none>");
        if (collection) {
            EXPECT_EQ(str(collection->username()), c.user);
        }
        db->endTransaction();
    }
}
