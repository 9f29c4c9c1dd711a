// The folders of one account's published albums: the stored text of an
// account (escaped by hand), placing albums of a second account (both
// accounts gathered in folders), tidying after a removal, and the albums of
// one account.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/PublishServiceCollection.h"
#include "SqDB/SqDB.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char *kGallery = "KRHPublishServiceCumulo";

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

class PublishServiceCollectionTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override { openLibrary(2); }
    void TearDown() override {
        for (const Ref<PublishedAlbum> &album : made) album->prepareForRelease();
        for (const Ref<PublishServiceCollection> &album : kept) album->prepareForRelease();
        AlbumSampleLibraryTest::TearDown();
    }
    // A published album of the service and account, not yet placed.
    PublishedAlbum *published(const char *name, const char *service, const char *user) {
        db->beginWriteTransaction();
        Ref<PublishedAlbum> album = PublishedAlbum::initWithDB(db, db->nextKeyAndIncrement(), true);
        album->setName(ns(name));
        album->setGroup(kPublishedGroup);
        if (service) album->setPublishServiceKey(ns(service));
        if (user) album->setServiceUsername(ns(user));
        db->endTransaction();
        made.push_back(album);
        return album.get();
    }
    // The section's entries by name, a folder's children after it in
    // brackets, each level in name order (the manager's own order aside).
    std::string section(const char *service) {
        std::vector<std::string> entries;
        for (Album *entry : mgr->visibleAlbumsInGroup(kPublishedGroup, ns(service))) {
            std::string item = text(entry->name());
            if (auto *folder = kr_cast<PublishServiceCollection>(entry)) {
                std::vector<std::string> names;
                for (const Ref<Album> &child : folder->children()) names.push_back(text(child->name()));
                item += "[" + joined(names) + "]";
            }
            entries.push_back(item);
        }
        return joined(entries);
    }
    static std::string joined(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string &n : names) out += (out.empty() ? "" : " ") + n;
        return out;
    }
    std::vector<Ref<PublishedAlbum>> made;
    std::vector<Ref<PublishServiceCollection>> kept;
};

// U "@" K "|" D with "@" and "|" escaped in the names, the service key as it is.
TEST_F(PublishServiceCollectionTest, TheStoredTextKeepsNamesWithAtAndBar) {
    struct Case {
        const char *user, *key, *display, *stored;
    } cases[] = {
        {"a@b|c", kGallery, nullptr, "a%40b%7Cc@KRHPublishServiceCumulo|"},
        {"ann", "vnd.test.Gallery", "Ann B|@", "ann@vnd.test.Gallery|Ann%20B%7C%40"},
        {nullptr, kGallery, nullptr, "@KRHPublishServiceCumulo|"},
        {"åsa", kGallery, "Åsa", "%C3%A5sa@KRHPublishServiceCumulo|%C3%85sa"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(text(PublishServiceCollection::storedText(c.user ? ns(c.user) : nullptr, ns(c.key),
                                                            c.display ? ns(c.display) : nullptr)),
                  c.stored);
        // Written by a collection of the library and read back from its row.
        db->beginWriteTransaction();
        Ref<PublishServiceCollection> collection = PublishServiceCollection::initWithServiceKey(ns(c.key), nullptr);
        collection->setKey(db->nextKeyAndIncrement());
        collection->setDB(db);
        collection->setUsername(c.user ? ns(c.user) : nullptr);
        collection->setDisplayName(c.display ? ns(c.display) : nullptr);
        db->endTransaction();
        EXPECT_EQ(text(collection->lumiflowURL()), c.stored);
        auto loaded = makeRef<PublishServiceCollection>();
        db->beginWriteTransaction();
        loaded->loadFromSqDB(collection->sqAlbum());
        db->endTransaction();
        EXPECT_EQ(text(loaded->serviceKey()), c.key);
        EXPECT_EQ(text(loaded->username()), c.user ? std::string(c.user) : std::string(""));
        EXPECT_EQ(text(loaded->displayName()), c.display ? c.display : c.user ? c.user : "");
        // Kept to the end: the library lists the collection until it closes.
        kept.push_back(collection);
        kept.push_back(loaded);
    }
}

TEST_F(PublishServiceCollectionTest, ACollectionShowsItsUserWithoutDisplayNameAndKeepsToItsService) {
    auto collection = PublishServiceCollection::initWithServiceKey(ns(kGallery), "ann"_ns);
    EXPECT_EQ(text(collection->name()), "ann");
    collection->setDisplayName("Ann Berg"_ns);
    EXPECT_EQ(text(collection->name()), "Ann Berg");
    EXPECT_TRUE(collection->isInGroup(kPublishedGroup, ns(kGallery)));
    EXPECT_TRUE(collection->isInGroup(kPublishedGroup, nullptr));
    EXPECT_FALSE(collection->isInGroup(kPublishedGroup, "vnd.test.Gallery"_ns));
    EXPECT_FALSE(makeRef<PublishServiceCollection>()->isInGroup(kPublishedGroup, ns(kGallery))) << "no service key";
    EXPECT_FALSE(collection->isEjectable());
    EXPECT_FALSE(collection->isRemovable());
    EXPECT_EQ(collection->acceptsAlbumDrop(), 0u);
    auto d = NSMutableDictionary::dictionary();
    collection->encodeWithDictionary(d);
    EXPECT_EQ(text(kr_cast<NSString>(d->objectForKey("ServiceKey"_ns))), kGallery);
    EXPECT_EQ(text(kr_cast<NSString>(d->objectForKey("PSCUsername"_ns))), "ann");
    auto read = makeRef<PublishServiceCollection>();
    read->initWithDictionary(d);
    EXPECT_EQ(text(read->serviceKey()), kGallery);
    EXPECT_EQ(text(read->username()), "ann");
}

// A second account's album gathers both accounts in folders; a third album of
// the first account joins its folder; removals tidy the folders away again.
TEST_F(PublishServiceCollectionTest, ASecondAccountGathersEachAccountInAFolder) {
    PublishedAlbum *harbour = published("Harbour", kGallery, "ann");
    ASSERT_TRUE(PublishServiceCollection::addPublishedAlbum(*harbour, db, false));
    EXPECT_EQ(section(kGallery), "Harbour");
    PublishedAlbum *quay = published("Quay", kGallery, "ann");
    ASSERT_TRUE(PublishServiceCollection::addPublishedAlbum(*quay, db, false));
    EXPECT_EQ(section(kGallery), "Harbour Quay") << "one account: no folders";

    PublishedAlbum *dunes = published("Dunes", kGallery, "bo");
    ASSERT_TRUE(PublishServiceCollection::addPublishedAlbum(*dunes, db, false));
    EXPECT_EQ(section(kGallery), "ann[Harbour Quay] bo[Dunes]");
    PublishedAlbum *pier = published("Pier", kGallery, "ann");
    ASSERT_TRUE(PublishServiceCollection::addPublishedAlbum(*pier, db, false));
    EXPECT_EQ(section(kGallery), "ann[Harbour Pier Quay] bo[Dunes]");
    EXPECT_EQ(section("vnd.test.Gallery"), "") << "other services' sections are apart";

    std::vector<Album *> ann = PublishServiceCollection::albumsForService(ns(kGallery), "ann"_ns, db);
    ASSERT_EQ(ann.size(), 3u);
    EXPECT_NE(std::find(ann.begin(), ann.end(), harbour), ann.end());
    EXPECT_EQ(std::find(ann.begin(), ann.end(), dunes), ann.end());
    EXPECT_TRUE(PublishServiceCollection::albumsForService(ns(kGallery), "cy"_ns, db).empty());

    // The last album of bo's folder leaves: the folder goes, and ann's folder,
    // alone in the section, gives its albums back.
    Album *boFolder = dunes->parent();
    ASSERT_TRUE(boFolder);
    db->beginWriteTransaction();
    dunes->setParent(nullptr);
    db->endTransaction();
    PublishServiceCollection::removePublishedAlbum(*dunes, boFolder);
    EXPECT_EQ(section(kGallery), "Harbour Pier Quay");
}

// One account's albums without folders: the first album answers for the
// section; a maker's gallery album stored without service key counts, and
// without user name it takes the one asked for.
TEST_F(PublishServiceCollectionTest, TheAlbumsOfOneAccountWithoutFolders) {
    EXPECT_TRUE(PublishServiceCollection::albumsForService(ns(kGallery), "ann"_ns, db).empty());
    PublishedAlbum *keyless = published("Old", nullptr, nullptr);
    db->beginWriteTransaction();
    mgr->addAlbum(Ref<Album>(keyless), nullptr);
    db->endTransaction();
    std::vector<Album *> found = PublishServiceCollection::albumsForService(ns(kGallery), "ann"_ns, db);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], keyless);
    EXPECT_EQ(text(keyless->serviceUsername()), "ann") << "given the account asked for";
    EXPECT_TRUE(PublishServiceCollection::albumsForService(ns(kGallery), "bo"_ns, db).empty());
    EXPECT_TRUE(PublishServiceCollection::albumsForService("vnd.test.Gallery"_ns, "ann"_ns, db).empty());
}

}  // namespace
