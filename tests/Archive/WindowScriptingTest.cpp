// What scripts ask of the library window: new albums by name, keywords
// assigned to the chosen photos, albums and photos chosen, and the view
// read and set as a four-character code.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumKeywords.h"
#include "Album/KeywordMgr.h"
#include "Key/KeyMgr.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSNotification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace archive_test;

constexpr uint32_t kOrga = 0x6f726761, kEdit = 0x65646974;  // 'orga', 'edit'

class WindowScriptingTest : public ArchiveWindowTest {
protected:
    int photoCount() const override { return 4; }
    void SetUp() override
    {
        modes.withEdit = true;
        ArchiveWindowTest::SetUp();
    }
    std::vector<KRPhotoInfo *> choose(std::vector<NSUInteger> rows)
    {
        Album *library = mgr->archiveAlbum();
        doc->setCurrentAlbum(library);
        c->selectAlbum(library);
        auto set = NSMutableIndexSet::indexSet();
        for (NSUInteger row : rows)
            set->addIndex(row);
        c->photoView()->selectRowIndexes(set.get(), false);
        return c->selectedPhotos();
    }
    Album *albumNamed(const char *name)
    {
        const NSInteger row = rowNamed(name);
        return row < 0 ? nullptr : kr_cast<Album>(c->outlineView()->itemAtRow(row).get());
    }
    std::vector<std::string> chosenAlbumNames()
    {
        std::vector<std::string> names;
        NSOutlineView *list = c->outlineView();
        for (NSInteger row = 0; row < list->numberOfRows(); ++row)
            if (list->isRowSelected(row))
                if (auto *album = kr_cast<Album>(list->itemAtRow(row).get()); album && album->name())
                    names.push_back(album->name()->UTF8String());
        return names;
    }
    // The keys of a photo's keywords.
    static std::vector<Key> keywordKeys(KRPhotoInfo *photo)
    {
        std::vector<Key> keys;
        if (Ref<KeyMgr> set = photo->keywords())
            for (NSUInteger i = 0; i < set->count(); ++i)
                keys.push_back(set->keyAtIndex(i));
        return keys;
    }
};

TEST_F(WindowScriptingTest, ANamedAlbumIsMadeAtTheEndUnchosenAndAnEmptyNameMakesNone)
{
    choose({0});
    const NSInteger rows = c->outlineView()->numberOfRows();
    EXPECT_EQ(c->makeNewAlbumForZentaScript(nullptr), nullptr);
    EXPECT_EQ(c->makeNewAlbumForZentaScript(""_ns), nullptr);
    EXPECT_EQ(c->outlineView()->numberOfRows(), rows) << "no album was made";
    Album *trip = c->makeNewAlbumForZentaScript("Trip"_ns);
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(std::string(trip->name()->UTF8String()), "Trip");
    EXPECT_EQ(mgr->albumWithKey(trip->key()), trip) << "the library keeps it";
    EXPECT_GE(rowNamed("Trip"), 0);
    EXPECT_GT(rowNamed("Trip"), rowNamed("Garden")) << "behind the albums there were";
    EXPECT_EQ(currentName(), "Photos") << "the new album is not chosen";
}

TEST_F(WindowScriptingTest, AKnownKeywordGoesOntoTheChosenPhotosThatLackItAndAnUnknownOneChangesNothing)
{
    KeywordMgr *keywords = AlbumKeywordManager::managerOf(db);
    ASSERT_NE(keywords, nullptr);
    const Key sunset = keywords->findOrAddKeywordByString("Sunset"_ns)->key();
    const Key sea = keywords->findOrAddKeywordByString("Sea"_ns)->key();
    std::vector<KRPhotoInfo *> chosen = choose({0, 1, 2});
    ASSERT_EQ(chosen.size(), 3u);
    db->beginWriteTransaction();
    chosen[0]->setKeywords(KeyMgr::keyMgrWithKey(sunset), false, false);
    chosen[1]->setKeywords(KeyMgr::keyMgrWithKey(sea), false, false);
    db->endTransaction();
    choose({3});
    ASSERT_EQ(c->selectedPhotos().size(), 1u);
    KRPhotoInfo *unchosen = c->selectedPhotos().front();
    db->beginTransaction();
    const std::vector<Key> unchosenBefore = keywordKeys(unchosen);
    db->endTransaction();
    choose({0, 1, 2});

    int changes = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "ACCurrentImageChangedNotification"_ns, nullptr, [&changes](NSNotification *) { ++changes; });
    c->assignKeywordForZentaScript("Nowhere"_ns);
    EXPECT_EQ(changes, 0) << "an unknown keyword posts no selection change";
    EXPECT_FALSE(keywords->keywordIsDefined("Nowhere"_ns)) << "nor is it made";
    EXPECT_EQ(keywordKeys(chosen[2]), std::vector<Key>{});

    c->assignKeywordForZentaScript("Sunset"_ns);
    EXPECT_EQ(changes, 1);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    db->beginTransaction();
    EXPECT_EQ(keywordKeys(chosen[0]), std::vector<Key>{sunset}) << "it already had it";
    std::vector<Key> second = keywordKeys(chosen[1]);
    std::sort(second.begin(), second.end());
    std::vector<Key> both{sunset, sea};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(second, both) << "added beside its own";
    EXPECT_EQ(keywordKeys(chosen[2]), std::vector<Key>{sunset});
    EXPECT_EQ(keywordKeys(unchosen), unchosenBefore) << "an unchosen photo keeps its keywords";
    db->endTransaction();
}

TEST_F(WindowScriptingTest, AlbumsAreChosenInTheSourceListUnlessTheFirstHasNoRow)
{
    Album *beach = albumNamed("Beach"), *garden = albumNamed("Garden");
    ASSERT_NE(beach, nullptr);
    ASSERT_NE(garden, nullptr);
    auto loose = makeRef<Album>();
    loose->setName("Loose"_ns);

    c->selectAllForZentaScript(NSArray::arrayWithObjects(id(garden), id(loose), id(beach)), nullptr);
    std::vector<std::string> names = chosenAlbumNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Beach", "Garden"})) << "an album without a row is skipped";

    c->selectAllForZentaScript(NSArray::arrayWithObjects(id(loose), id(beach)), nullptr);
    names = chosenAlbumNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Beach", "Garden"})) << "a first album without a row chooses nothing";
}

TEST_F(WindowScriptingTest, PhotosAreChosenInTheContainerAlbum)
{
    std::vector<KRPhotoInfo *> all = choose({0, 1, 2, 3});
    ASSERT_EQ(all.size(), 4u);
    Album *beach = albumNamed("Beach");
    c->selectAllForZentaScript(NSArray::array(), id(beach));
    EXPECT_EQ(currentName(), "Beach") << "the container is chosen by name";
    c->selectAllForZentaScript(NSArray::arrayWithObjects(id(all[1]->objcProxy()), id(all[3]->objcProxy())),
                               id(mgr->archiveAlbum()));
    EXPECT_EQ(currentName(), "Photos");
    EXPECT_EQ(c->selectedPhotos(), (std::vector<KRPhotoInfo *>{all[1], all[3]}));
    c->selectAllForZentaScript(NSArray::arrayWithObjects(id("a name"_ns)), nullptr);
    EXPECT_EQ(c->selectedPhotos(), (std::vector<KRPhotoInfo *>{all[1], all[3]})) << "other objects choose nothing";
}

TEST_F(WindowScriptingTest, TheViewCodeFollowsTheShownModeAndIsSetOnlyOverTheLibrarysOwnAlbums)
{
    choose({0});
    c->switchToOrganizeView();
    KRVirtualScreen::drain();
    ASSERT_EQ(c->currentDisplay(), c->photoDisplay());
    EXPECT_EQ(c->aeView(), kOrga);

    struct Case {
        uint64_t group;  // of the library album for the case
        uint32_t code;
        uint32_t shown;
    };
    const Case cases[] = {
        {0x1, kEdit, kEdit},      {0x1, kOrga, kOrga},      {0x1, kEdit, kEdit},
        {0x1, 0, kOrga},          {0x4, kEdit, kOrga},      {0x80, kEdit, kOrga},
        {0x10000, kEdit, kOrga},
    };
    Album *library = mgr->archiveAlbum();
    const uint64_t group = library->group();
    for (const Case &row : cases) {
        SCOPED_TRACE(std::to_string(row.group) + " " + std::to_string(row.code));
        layout.window->miniaturize(nullptr);
        ASSERT_TRUE(layout.window->isMiniaturized());
        library->setGroup(row.group);
        c->setAeView(row.code);
        library->setGroup(group);
        EXPECT_FALSE(layout.window->isMiniaturized()) << "the window comes out of the Dock first";
        EXPECT_EQ(c->aeView(), row.shown);
    }
}

}  // namespace
