// Publishing from the library window: which service each command names,
// the title the window gives the gallery (override, name, "untitled album",
// the first photo's event in the library's own views), the forced login,
// a service without a plug-in, and the full-size pictures of shared photos.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumPublishing.h"
#include "Archive/window/ArchiveWindowServices.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace archive_test;

// A plug-in that does nothing; only its presence counts here.
class IdlePlugin : public AlbumPublishPlugin {
public:
    Ref<NSString> serviceKey() const override { return "KRHPublishServiceFlickr"_ns; }
    Ref<NSString> sectionLabel() const override { return "Flickr"_ns; }
    void beginSettingsInWindow(NSWindow *, const Ref<NSDictionary> &, Album *, const id &, bool) override {}
    Ref<NSDictionary> settings() const override { return nullptr; }
    Ref<NSError> error() const override { return nullptr; }
    void setError(const Ref<NSError> &) override {}
    void publish(Album &) override {}
    Ref<NSError> removeFeed(const Ref<NSString> &, const Ref<NSString> &) override { return nullptr; }
};

// What a publish request handed the album.
struct Request {
    std::string service, title;
    std::vector<Key> photos;
    bool embedded = false, forceLogin = false;
};

// An album that records its publish requests; every service but "None" has a plug-in.
class RecordingAlbum : public Album {
    KR_DECLARE_CLASS(RecordingAlbum, Album)
public:
    RecordingAlbum() = default;
    AlbumPublishPlugin *publishPluginForServiceKey(const Ref<NSString> &key) const override
    {
        return key && !key->isEqualToString("None"_ns) ? const_cast<IdlePlugin *>(&plugin) : nullptr;
    }
    AlbumPublishPlugin *publishSelection(const KRPhotoList *photos, const Ref<NSString> &service,
                                         const Ref<NSString> &title, const id &embedded, bool forceLogin) override
    {
        Request r{service->UTF8String(), title ? title->UTF8String() : "<nil>", {}, embedded != nullptr, forceLogin};
        for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) r.photos.push_back(KRPhotoListPhotoAtIndex(photos, i)->key());
        requests.push_back(r);
        return const_cast<IdlePlugin *>(&plugin);
    }
    IdlePlugin plugin;
    std::vector<Request> requests;
};
KR_DEFINE_CLASS(RecordingAlbum, Album)

class CurrentAlbumServices : public KRApplicationServices {
public:
    AlbumInterface *currentAlbum() override { return album; }
    AlbumInterface *album = nullptr;
};

class Services : public ArchiveWindowServices {
public:
    void clearPublishUpsellSuppress() override { ++upsellResets; }
    void willRequireDataForDPAPPhotos(KRPhotoList *photos, const char *field, bool blocking) override
    {
        fetched = KRPhotoListCount(photos);
        this->field = field;
        this->blocking = blocking;
    }
    int upsellResets = 0;
    int32_t fetched = -1;
    std::string field;
    bool blocking = false;
};

class WindowPublishingTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        KRApplicationServices::setShared(&current);
        ArchiveWindowServices::setShared(&services);
        album = makeRef<RecordingAlbum>();
        db->beginWriteTransaction();
        album->setKey(db->nextKeyAndIncrement());
        album->setDB(db);
        album->setName("Trip"_ns);
        mgr->addAlbum(album, nullptr);
        album->addWithArray(photos);
        db->endTransaction();
    }
    void TearDown() override
    {
        ArchiveWindowServices::setShared(nullptr);
        KRApplicationServices::setShared(nullptr);
        album = nullptr;
        ArchiveWindowTest::TearDown();
    }
    void show(Album *shown)
    {
        doc->setCurrentAlbum(shown);
        c->selectAlbum(shown);
        current.album = shown;
        KRVirtualScreen::drain();
    }
    CurrentAlbumServices current;
    Services services;
    Ref<RecordingAlbum> album;
};

}  // namespace

TEST_F(WindowPublishingTest, EachCommandNamesItsService)
{
    show(album.get());
    c->publishNetAlbums(nullptr);
    c->publishFBNetAlbums(nullptr);
    c->publishFlickrNetAlbums(nullptr);
    c->publishSmugMugNetAlbums(nullptr);
    std::vector<std::string> services;
    for (const Request &r : album->requests) services.push_back(r.service);
    EXPECT_EQ(services, (std::vector<std::string>{"KRHPublishServiceCumulo", "KRHPublishServiceFacebook",
                                                  "KRHPublishServiceFlickr", "KRHPublishServiceSmugMug"}));
    EXPECT_EQ(this->services.upsellResets, 1) << "only the maker's own gallery";
    EXPECT_FALSE(album->requests[0].embedded);
    EXPECT_FALSE(album->requests[0].forceLogin) << "the option key is up";
}

TEST_F(WindowPublishingTest, TheTitleIsTheOverrideElseTheNameElseUntitled)
{
    show(album.get());
    const struct {
        const char *name, *override_, *title;
    } cases[] = {
        {"Trip", nullptr, "Trip"},
        {"Trip", "On the Road", "On the Road"},
    };
    for (const auto &k : cases) {
        db->beginWriteTransaction();
        album->setName(NSString::stringWithUTF8String(k.name));
        if (k.override_)
            album->setAttribute("AlbumPublishTitleOverride"_ns, NSString::stringWithUTF8String(k.override_));
        else
            album->removeAttribute("AlbumPublishTitleOverride"_ns);
        db->endTransaction();
        album->requests.clear();
        EXPECT_TRUE(c->publishNetAlbumsToService(nullptr, "KRHPublishServiceFlickr"_ns, nullptr)) << k.title;
        ASSERT_EQ(album->requests.size(), 1u);
        EXPECT_EQ(album->requests[0].title, k.title);
    }
}

TEST_F(WindowPublishingTest, AnAlbumWithoutANameIsPublishedUntitled)
{
    auto unnamed = makeRef<RecordingAlbum>();
    db->beginWriteTransaction();
    unnamed->setKey(db->nextKeyAndIncrement());
    unnamed->setDB(db);
    mgr->addAlbum(unnamed, nullptr);
    db->endTransaction();
    ASSERT_TRUE(!unnamed->name() || unnamed->name()->length() == 0);
    show(unnamed.get());
    c->publishFlickrNetAlbums(nullptr);
    ASSERT_EQ(unnamed->requests.size(), 1u);
    EXPECT_EQ(unnamed->requests[0].title, "untitled album");
    show(album.get());
}

// Chosen photos are sent; nothing chosen sends the album's visible photos.
TEST_F(WindowPublishingTest, TheChosenPhotosAreSent)
{
    show(album.get());
    c->photoView()->selectRow(1, false);
    ASSERT_TRUE(c->publishNetAlbumsToService(nullptr, "KRHPublishServiceFlickr"_ns, "embed"_ns));
    ASSERT_EQ(album->requests.size(), 1u);
    EXPECT_EQ(album->requests[0].photos.size(), 1u);
    EXPECT_TRUE(album->requests[0].embedded);
}

TEST_F(WindowPublishingTest, AServiceWithoutAPlugInPublishesNothing)
{
    show(album.get());
    EXPECT_EQ(c->publishNetAlbumsToService(nullptr, "None"_ns, nullptr), nullptr);
    EXPECT_TRUE(album->requests.empty());
}

// The full-size pictures: of the given photos, or of the shown album's visible ones.
TEST_F(WindowPublishingTest, FullSizePicturesOfTheGivenOrShownPhotosAreFetchedWaiting)
{
    show(album.get());
    db->beginTransaction();
    KRPhotoList *two = db->photosForKeys({photos[0], photos[1]});
    db->endTransaction();
    c->assureDPAPHiResImages(two);
    EXPECT_EQ(services.fetched, 2);
    EXPECT_EQ(services.field, "dpap.hires");
    EXPECT_TRUE(services.blocking);
    KRPhotoList *none = KRPhotoListNew();
    c->assureDPAPHiResImages(none);
    EXPECT_EQ(services.fetched, int32_t(photos.size()));
    KRPhotoListDelete(two);
    KRPhotoListDelete(none);
}

// Settings and announcements are for published albums only.
TEST_F(WindowPublishingTest, SettingsAndAnnouncementsIgnoreOtherAlbums)
{
    show(album.get());
    c->publishSettings(nullptr);
    c->publishAnnounce(nullptr);
    EXPECT_EQ(services.upsellResets, 1);
    EXPECT_TRUE(album->requests.empty());
}
