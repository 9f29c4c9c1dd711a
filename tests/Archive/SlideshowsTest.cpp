// The library window's instant slideshows: one chosen photo starts the album
// there and goes around to it, several are played as chosen, none plays
// the album; the mode's remote bit picks the player's remote screen.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumKinds.h"
#include "Archive/window/ArchiveSlideshowDocuments.h"
#include "Archive/window/KRXylaraController.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSIndexSet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace archive_test;

// A player that records what it is given.
class RecordingPlayer : public KRXylaraController {
public:
    void presentSlideshowForAlbum(Album *album, const id &, const KRPhotoList *list, bool fullscreen,
                                  const Ref<NSString> &t, const Ref<NSString> &, bool forcePlayStart) override
    {
        record(album, list, t, fullscreen && forcePlayStart ? "full screen" : "windowed");
    }
    void presentRemoteSlideshowForAlbum(Album *album, const id &, const KRPhotoList *list, const Ref<NSString> &t,
                                        const Ref<NSString> &) override
    {
        record(album, list, t, "remote");
    }
    void record(Album *a, const KRPhotoList *list, const Ref<NSString> &t, const char *how)
    {
        album = a;
        photos.clear();
        for (KRPhotoInfo *p : list->photos())
            photos.push_back(p->key());
        title = t ? t->UTF8String() : "";
        shown = how;
        ++plays;
    }
    Album *album = nullptr;
    std::vector<Key> photos;
    std::string title, shown;
    int plays = 0;
};

class SlideshowsTest : public ArchiveWindowTest {
protected:
    int photoCount() const override { return 8; }
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        KRXylaraControllerSetShared(&player);
    }
    void TearDown() override
    {
        KRXylaraControllerSetShared(nullptr);
        ArchiveWindowTest::TearDown();
    }
    Album *beachWithAll()
    {
        Album *beach = nullptr;
        for (DBAlbum *a : mgr->dbAlbums())
            if (auto *album = dynamic_cast<Album *>(a);
                album && album->name() && std::string(album->name()->UTF8String()) == "Beach")
                beach = album;
        db->beginWriteTransaction();
        for (Key k : photos)
            beach->addPhoto(k, true);
        db->endTransaction();
        return beach;
    }
    // The album's visible photos in its order.
    std::vector<Key> visible(Album *album)
    {
        db->beginTransaction();
        KRPhotoList *list = album->visiblePhotos();
        std::vector<Key> keys;
        for (KRPhotoInfo *p : list->photos())
            keys.push_back(p->key());
        KRPhotoListDelete(list);
        db->endTransaction();
        return keys;
    }
    // Shows the album with the photos of the keys chosen.
    void showChoosing(Album *album, const std::vector<Key> &keys)
    {
        doc->setCurrentAlbum(album);
        c->selectAlbum(album);
        std::vector<KRPhotoInfo *> chosen;
        db->beginTransaction();
        for (Key k : keys)
            chosen.push_back(db->photoForKey(k));
        db->endTransaction();
        c->setSelection(chosen);
    }
    RecordingPlayer player;
};

TEST_F(SlideshowsTest, TheFifthOfEightChosenPlaysFiveToEightThenOneToFour)
{
    Album *beach = beachWithAll();
    const std::vector<Key> order = visible(beach);
    ASSERT_EQ(order.size(), 8u);
    showChoosing(beach, {order[4]});
    ASSERT_EQ(c->selectedPhotos().size(), 1u);
    c->showSlides(nullptr, 0, 0);
    ASSERT_EQ(player.plays, 1);
    EXPECT_EQ(player.photos, (std::vector<Key>{order[4], order[5], order[6], order[7], order[0], order[1], order[2],
                                               order[3]}));
    EXPECT_EQ(player.shown, "full screen");
    EXPECT_EQ(player.title, "Beach");
    EXPECT_EQ(player.album, beach);
}

TEST_F(SlideshowsTest, SeveralChosenPlayAsChosenNonePlaysTheAlbumAndTheModePicksTheScreen)
{
    Album *beach = beachWithAll();
    const std::vector<Key> order = visible(beach);
    const struct {
        std::vector<Key> chosen;
        int mode;
        std::vector<Key> played;
        const char *shown;
    } cases[] = {
        {{order[1], order[6]}, 0, {order[1], order[6]}, "full screen"},
        {{}, 1, order, "full screen"},
        {{order[7]}, 2, {order[7], order[0], order[1], order[2], order[3], order[4], order[5], order[6]}, "remote"},
        {{}, 3, order, "remote"},
    };
    for (const auto &k : cases) {
        showChoosing(beach, k.chosen);
        c->showSlides(nullptr, k.mode, 0);
        EXPECT_EQ(player.photos, k.played) << "mode " << k.mode;
        EXPECT_EQ(player.shown, k.shown) << "mode " << k.mode;
    }
}

TEST_F(SlideshowsTest, AnEmptyAlbumOrNoPlayerPlaysNothing)
{
    Album *garden = nullptr;
    for (DBAlbum *a : mgr->dbAlbums())
        if (auto *album = dynamic_cast<Album *>(a);
            album && album->name() && std::string(album->name()->UTF8String()) == "Garden")
            garden = album;
    ASSERT_NE(garden, nullptr);
    showChoosing(garden, {});
    c->showSlides(nullptr, 0, 0);
    EXPECT_EQ(player.plays, 0);
    KRXylaraControllerSetShared(nullptr);
    Album *beach = beachWithAll();
    showChoosing(beach, {});
    c->showSlides(nullptr, 0, 0);
    EXPECT_EQ(player.plays, 0);
    EXPECT_EQ(c->xylaraController(), nullptr);
}

// Slideshow documents as a test makes them: what each was asked to hold.
class RecordingDocuments : public ArchiveSlideshowDocuments {
public:
    id savedSlideshow(SlideshowAlbum *album) override
    {
        savedOf = album;
        return id("saved show"_ns);
    }
    id personSettings(ImageDB *, Key personKey) override
    {
        persons.push_back(personKey);
        return id("person"_ns);
    }
    id newSlideshow(Album *album, const id &s, const KRPhotoList *list, const Ref<NSString> &t) override
    {
        madeFor = album;
        settings = s;
        photos.clear();
        for (KRPhotoInfo *p : list->photos())
            photos.push_back(p->key());
        title = t ? t->UTF8String() : "(nil)";
        return id("new show"_ns);
    }
    SlideshowAlbum *savedOf = nullptr;
    Album *madeFor = nullptr;
    id settings;
    std::vector<Key> photos, persons;
    std::string title;
};

std::string textOf(const id &object)
{
    auto *text = kr_cast<NSString>(object.get());
    return text ? text->UTF8String() : "(not a text)";
}

// The document of the shown album: a new show of the instant slideshow's
// photos (the fifth of eight goes around to the fourth), under the
// album's name, with the album as its settings; an empty album has none;
// no documents installed, none either.
TEST_F(SlideshowsTest, TheShownAlbumsDocumentHoldsTheInstantPhotosUnderItsName)
{
    RecordingDocuments documents;
    ArchiveSlideshowDocumentsSetShared(&documents);
    Album *beach = beachWithAll();
    const std::vector<Key> order = visible(beach);
    ASSERT_EQ(order.size(), 8u);
    showChoosing(beach, {order[4]});
    EXPECT_EQ(textOf(c->slideshowForCurrentAlbum()), "new show");
    EXPECT_EQ(documents.madeFor, beach);
    EXPECT_EQ(documents.photos, (std::vector<Key>{order[4], order[5], order[6], order[7], order[0], order[1],
                                                  order[2], order[3]}));
    EXPECT_EQ(documents.title, "Beach");
    EXPECT_EQ(documents.settings.get(), static_cast<NSObject *>(beach));
    EXPECT_TRUE(documents.persons.empty());

    Album *garden = nullptr;
    for (DBAlbum *a : mgr->dbAlbums())
        if (auto *album = dynamic_cast<Album *>(a);
            album && album->name() && std::string(album->name()->UTF8String()) == "Garden")
            garden = album;
    ASSERT_NE(garden, nullptr);
    documents.madeFor = nullptr;
    showChoosing(garden, {});
    EXPECT_FALSE(c->slideshowForCurrentAlbum()) << "no photos";
    EXPECT_EQ(documents.madeFor, nullptr);

    ArchiveSlideshowDocumentsSetShared(nullptr);
    showChoosing(beach, {});
    EXPECT_FALSE(c->slideshowForCurrentAlbum());
}

// A saved slideshow album answers its own saved show whatever is chosen.
TEST_F(SlideshowsTest, ASavedSlideshowAlbumAnswersItsSavedShow)
{
    RecordingDocuments documents;
    ArchiveSlideshowDocumentsSetShared(&documents);
    auto show = makeRef<SlideshowAlbum>();
    db->beginWriteTransaction();
    show->setKey(db->nextKeyAndIncrement());
    show->setDB(db);
    show->setName("Trip"_ns);
    mgr->addAlbum(show, nullptr);
    for (Key k : photos)
        show->addPhoto(k, true);
    db->endTransaction();
    showChoosing(show.get(), {photos[0]});
    EXPECT_EQ(textOf(c->slideshowForCurrentAlbum()), "saved show");
    EXPECT_EQ(documents.savedOf, show.get());
    EXPECT_EQ(documents.madeFor, nullptr);
    ArchiveSlideshowDocumentsSetShared(nullptr);
}

}  // namespace
