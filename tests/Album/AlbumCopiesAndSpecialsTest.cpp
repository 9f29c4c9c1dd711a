// Copies of albums by kind, editing a smart album's conditions, the
// pasteboard form of an album, the album shown at launch, the printer album,
// the detail albums by key, and the n-th latest event outside subscriptions.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "SqDB/SqRecordOps.h"
#include "Utils/FilePath.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

namespace {

using Keys = std::vector<Key>;

class LaunchHost : public AlbumAppHost {
public:
    LaunchHost() { AlbumSetAppHost(this); }
    ~LaunchHost() override { AlbumSetAppHost(nullptr); }
    bool lastLaunchWasSuccessful() override { return lastLaunchGood; }
    void rebuildSourceList(bool) override { ++rebuilds; }
    bool lastLaunchGood = true;
    int rebuilds = 0;
};

class AlbumCopiesAndSpecialsTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(24);
        ASSERT_GE(photos.size(), 6u);
    }
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("LaunchToAlbum"_ns);
        for (auto &a : made) a->prepareForRelease();
        made.clear();
        AlbumSampleLibraryTest::TearDown();
    }
    template <class Kind = Album>
    Ref<Kind> stored(const char *name, const Keys &held = {}) {
        auto a = makeRef<Kind>();
        db->beginWriteTransaction();
        a->setKey(db->nextKeyAndIncrement());
        a->setDB(db);
        a->setName(ns(name));
        a->setUID(FilePath::generateUUID());
        for (Key k : held) a->addPhoto(k, false);
        mgr->addAlbum(a, nullptr);
        db->endTransaction();
        made.push_back(a);
        return a;
    }
    Keys sorted(Keys k) {
        std::sort(k.begin(), k.end());
        return k;
    }
    Keys keysOf(Album *a) { return albumPhotoKeysSorted(db, a); }
    LaunchHost host;
    std::vector<Ref<Album>> made;
};

}  // namespace

TEST_F(AlbumCopiesAndSpecialsTest, CopiesByKind) {
    auto plain = stored("Plain", {photos[0], photos[1]});
    db->beginWriteTransaction();
    plain->setAttribute("Note"_ns, "kept"_ns);
    plain->setRepeatSlideShow(true);
    db->endTransaction();
    auto smart = stored<FilterAlbum>("Smart");
    db->beginWriteTransaction();
    for (size_t i = 0; i < photos.size(); ++i) db->photoForKey(photos[i])->setRating(i == 2 || i == 3 ? 5 : 0, true, false);
    smart->addFilter(Filter::rankingFilterWithOperation(kFilterEqual, 5, 5));
    smart->setAttribute("Note"_ns, "smart"_ns);
    db->endTransaction();
    auto folder = stored<FolderAlbum>("Folder");
    auto show = stored<SlideshowAlbum>("Show", {photos[4]});
    db->beginWriteTransaction();
    show->setAttribute("Note"_ns, "show"_ns);
    db->endTransaction();
    auto book = stored<BookAlbum>("Book", {photos[5]});
    db->beginWriteTransaction();
    book->setAttribute("Note"_ns, "book"_ns);
    folder->setAttribute("Note"_ns, "folder"_ns);
    db->endTransaction();
    const Keys smartPhotos = keysOf(smart.get());
    ASSERT_EQ(smartPhotos, sorted({photos[2], photos[3]}));

    struct Case {
        Album *source;
        bool staticCopy;
        const char *kind;
        bool sameUID, attributes;
        Keys photos;
    };
    const Case cases[] = {
        {plain.get(), false, "Album", true, true, sorted({photos[0], photos[1]})},
        {plain.get(), true, "Album", false, true, sorted({photos[0], photos[1]})},
        {smart.get(), false, "FilterAlbum", true, true, smartPhotos},  // computes its own photos
        {smart.get(), true, "Album", false, true, smartPhotos},        // frozen: a plain album
        {folder.get(), false, "FolderAlbum", true, true, {}},
        {show.get(), false, "SlideshowAlbum", true, true, {photos[4]}},  // keeps its show and attributes
        {book.get(), false, "BookAlbum", true, true, {photos[5]}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.source->name()->UTF8String() << (c.staticCopy ? " static" : ""));
        db->beginWriteTransaction();
        Ref<Album> copy = c.source->makeCopyWithDB(true, c.staticCopy);
        db->endTransaction();
        made.push_back(copy);
        EXPECT_EQ(copy->className()->UTF8String(), std::string(c.kind));
        EXPECT_TRUE(copy->name()->isEqualToString(c.source->name()));
        EXPECT_EQ(copy->group(), c.source->group());
        EXPECT_EQ(copy->uid()->isEqualToString(c.source->uid()), c.sameUID);
        EXPECT_NE(copy->key(), 0u);
        EXPECT_NE(copy->key(), c.source->key());
        EXPECT_EQ(copy->imageDB(), db);
        EXPECT_EQ(copy->hasAttribute("Note"_ns), c.attributes);
        EXPECT_EQ(copy->repeatSlideShow(), c.source->repeatSlideShow());
        EXPECT_EQ(keysOf(copy.get()), c.photos);
    }
    // A smart copy carries copies of the conditions, not the same objects.
    db->beginWriteTransaction();
    auto smartCopy = kr_cast<FilterAlbum>(smart->makeCopyWithDB(false, false));
    db->endTransaction();
    ASSERT_TRUE(smartCopy);
    ASSERT_EQ(smartCopy->filterCount(), 1u);
    EXPECT_NE(smartCopy->filterAtIndex(0).get(), smart->filterAtIndex(0).get());
    EXPECT_EQ(smartCopy->filterAtIndex(0)->type(), smart->filterAtIndex(0)->type());
    EXPECT_EQ(smartCopy->key(), 0u) << "unattached: no key";
    EXPECT_TRUE(smartCopy->coreName()->isEqualToString(smart->coreName()));
}

TEST_F(AlbumCopiesAndSpecialsTest, AnAttachedCopyOfATreeGetsKeysParentsFirst) {
    auto top = makeRef<FolderAlbum>();
    auto inner = makeRef<Album>(), leaf = makeRef<Album>();
    top->addChild(inner);
    inner->addChild(leaf);
    Key next = 0;
    db->beginWriteTransaction();
    next = db->nextKeyAndIncrement();
    top->_recursivelyAssignKeysForUseInDB(db);
    db->endTransaction();
    EXPECT_EQ(top->key(), next + 1);
    EXPECT_EQ(inner->key(), next + 2);
    EXPECT_EQ(leaf->key(), next + 3);
    EXPECT_EQ(inner->sqAlbum()->parent, top->key());
    EXPECT_EQ(leaf->sqAlbum()->parent, inner->key());
}

TEST_F(AlbumCopiesAndSpecialsTest, EditingTheConditionsOfASmartAlbum) {
    auto smart = stored<FilterAlbum>("Smart");
    auto hidden = Filter::photoAttributeFilterWithOperation(kFilterEqual, 1);
    auto rated = Filter::rankingFilterWithOperation(kFilterEqual, 4, 5);
    auto people = Filter::initWithType(kFilterPeople, 1);
    auto people2 = Filter::initWithType(kFilterPeople, 0);
    db->beginWriteTransaction();
    EXPECT_FALSE(smart->needsHiddenPhotosVisible());
    smart->replaceFilterAtIndex(5, rated);  // no condition yet: taken as the first
    ASSERT_EQ(smart->filterCount(), 1u);
    EXPECT_EQ(smart->filterAtIndex(0).get(), rated.get());
    auto list = NSMutableArray::array();
    for (auto &f : {people, hidden, people2}) list->addObject(f);
    smart->setFilters(list);
    db->endTransaction();
    ASSERT_EQ(smart->filterCount(), 3u);
    EXPECT_NE(smart->filterAtIndex(0).get(), people.get()) << "copies";
    db->beginTransaction();
    struct Case {
        int32_t type, n;
        int32_t at;  // index of the expected condition, -1 for none
    };
    const Case cases[] = {{kFilterPeople, 0, 0}, {kFilterPeople, 1, 2}, {kFilterPeople, 2, -1},
                          {kFilterPhotoAttribute, 0, 1}, {kFilterRoll, 0, -1}};
    for (const auto &c : cases) {
        Ref<Filter> found = smart->filterOfType(c.type, c.n);
        EXPECT_EQ(found.get(), c.at < 0 ? nullptr : smart->filterAtIndex(NSUInteger(c.at)).get()) << c.type << "/" << c.n;
    }
    db->endTransaction();
    EXPECT_TRUE(smart->needsHiddenPhotosVisible());
    db->beginWriteTransaction();
    smart->replaceFilterAtIndex(1, rated);  // the condition takes the other's settings
    smart->replaceFilterAtIndex(3, hidden);  // past the end: nothing
    db->endTransaction();
    EXPECT_EQ(smart->filterAtIndex(1)->type(), kFilterRanking);
    EXPECT_NE(smart->filterAtIndex(1).get(), rated.get());
    EXPECT_EQ(smart->filterCount(), 3u);
    EXPECT_FALSE(smart->needsHiddenPhotosVisible());
    // The stored condition list follows: read back from the row.
    auto readBack = FilterArrayFromData(kr_cast<NSData>(smart->sqFilterAlbum()->filterArrayData));
    ASSERT_TRUE(readBack);
    ASSERT_EQ(readBack->count(), 3u);
    EXPECT_EQ(kr_cast<Filter>(readBack->objectAtIndex(1))->type(), kFilterRanking);
    // More person or place conditions: user smart albums only.
    EXPECT_TRUE(smart->acceptsAdditionalPersonFilter());
    EXPECT_TRUE(smart->acceptsAdditionalPlaceFilter());
    FilterAlbum *events = mgr->eventsAlbum();
    ASSERT_TRUE(events);
    EXPECT_FALSE(events->acceptsAdditionalPersonFilter()) << "a reserved key";
    db->beginWriteTransaction();
    smart->setGroup(kPredefinedGroup);
    smart->setActiveFilterBar(true);
    db->endTransaction();
    EXPECT_FALSE(smart->acceptsAdditionalPlaceFilter()) << "not a smart-group album";
    EXPECT_TRUE(smart->activeFilterBar());
}

TEST_F(AlbumCopiesAndSpecialsTest, PasteboardForm) {
    auto empty = stored("Empty");
    auto two = stored("Two", {photos[1], photos[0]});
    auto none = empty->pasteboardRepresentation();
    EXPECT_EQ(kr_cast<NSNumber>(none->objectForKey("PhotoCount"_ns))->intValue(), 0);
    EXPECT_EQ(kr_cast<NSArray>(none->objectForKey("ImageRecs"_ns))->count(), 0u);
    EXPECT_EQ(kr_cast<NSNumber>(none->objectForKey("AlbumId"_ns))->unsignedIntValue(), empty->key());

    auto d = two->pasteboardRepresentation();
    EXPECT_TRUE(kr_cast<NSString>(d->objectForKey("AlbumName"_ns))->isEqualToString("Two"_ns));
    EXPECT_TRUE(kr_cast<NSString>(d->objectForKey("guid"_ns))->isEqualToString(two->uid()));
    // The slideshow switches as texts.
    EXPECT_TRUE(kr_cast<NSString>(d->objectForKey("RepeatSlideShow"_ns))
                    ->isEqualToString(two->repeatSlideShow() ? "YES"_ns : "NO"_ns));
    EXPECT_TRUE(kr_cast<NSString>(d->objectForKey("SlideShowUseTitles"_ns))
                    ->isEqualToString(two->slideShowUseTitles() ? "YES"_ns : "NO"_ns));
    EXPECT_EQ(kr_cast<NSNumber>(d->objectForKey("SecondsPerSlide"_ns))->intValue(), 3);
    EXPECT_TRUE(d->objectForKey("Album Type"_ns));
    EXPECT_TRUE(d->objectForKey("PlayMusic"_ns));
    EXPECT_TRUE(d->objectForKey("TransitionDirection"_ns));
    EXPECT_TRUE(d->objectForKey("TransitionSpeed"_ns));
    auto recs = kr_cast<NSArray>(d->objectForKey("ImageRecs"_ns));
    ASSERT_EQ(recs->count(), 2u);
    EXPECT_EQ(kr_cast<NSNumber>(d->objectForKey("PhotoCount"_ns))->intValue(), 2);
    db->beginTransaction();
    Keys visible = two->visiblePhotoKeys();
    for (size_t i = 0; i < visible.size(); ++i) {
        auto rec = kr_cast<NSDictionary>(recs->objectAtIndex(i));
        KRPhotoInfo *p = db->photoForKey(visible[i]);
        auto date = kr_cast<NSDate>(rec->objectForKey("Date"_ns));
        ASSERT_TRUE(date);
        EXPECT_DOUBLE_EQ(date->timeIntervalSinceReferenceDate(), p->archiveDate());
        EXPECT_TRUE(kr_cast<NSString>(rec->objectForKey("Caption"_ns)) || rec->count() > 1) << "the photo's export entry";
    }
    db->endTransaction();
}

TEST_F(AlbumCopiesAndSpecialsTest, TheAlbumShownAtLaunch) {
    FilterAlbum *events = mgr->eventsAlbum();
    FilterAlbum *people = mgr->peopleAlbum();
    FilterAlbum *places = mgr->placesAlbum();
    ASSERT_TRUE(events && people && places);
    auto user = stored("Mine");
    auto setLast = [&](int32_t viewer, Key album) {
        db->beginWriteTransaction();
        SqGlobalsSetLastViewerType(db->globals(), viewer);
        SqGlobalsSetLastAlbum(db->globals(), album);
        db->endTransaction();
    };
    struct Case {
        bool goodLaunch;
        int32_t viewer;
        Key lastAlbum;
        int launchTo;  // LaunchToAlbum
        Album *expected;
    };
    const Case cases[] = {
        {false, 3, user->key(), 0, events},      // a failed launch: the Events album whatever was stored
        {true, 2, user->key(), 0, events},
        {true, 3, user->key(), 0, people},
        {true, 4, user->key(), 0, places},
        {true, 1, user->key(), 0, user.get()},  // other viewers: the last album
        {true, 1, 0, 0, events},                // none stored: by LaunchToAlbum
        {true, 1, 424242, 2, mgr->lastImportAlbum() ? mgr->lastImportAlbum() : nullptr},
        {true, 1, 424242, 7, events},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.goodLaunch << " viewer " << c.viewer << " album " << c.lastAlbum);
        host.lastLaunchGood = c.goodLaunch;
        setLast(c.viewer, c.lastAlbum);
        NSUserDefaults::standardUserDefaults()->setInteger(c.launchTo, "LaunchToAlbum"_ns);
        EXPECT_EQ(mgr->launchAlbum(), c.expected);
    }
    NSUserDefaults::standardUserDefaults()->setBool(true, "ShowLastNMonthsAlbum"_ns);
    NSUserDefaults::standardUserDefaults()->setInteger(1, "LaunchToAlbum"_ns);
    setLast(1, 0);
    EXPECT_EQ(mgr->launchAlbum(), mgr->lastNMonthsAlbum());
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("ShowLastNMonthsAlbum"_ns);
}

TEST_F(AlbumCopiesAndSpecialsTest, PrinterAndDetailAlbums) {
    EXPECT_EQ(mgr->firstAlbumInGroup(kPrinterGroup), nullptr);
    Album *printer = mgr->printerAlbum();
    ASSERT_TRUE(printer);
    auto *print = dynamic_cast<PrintAlbum *>(printer);
    ASSERT_TRUE(print);
    EXPECT_TRUE(printer->isInGroup(kPrinterGroup));
    EXPECT_EQ(printer->sortOrder(), 1);
    EXPECT_EQ(printer->sortDirection(), 0);
    EXPECT_EQ(print->productType(), 4);
    EXPECT_EQ(print->photoLayoutPreference(), 1);
    EXPECT_NE(printer->key(), 0u);
    EXPECT_EQ(host.rebuilds, 1);
    EXPECT_EQ(mgr->printerAlbum(), printer) << "made once";
    EXPECT_EQ(host.rebuilds, 1);
    EXPECT_EQ(albumQuery(root.file("KestroMain.db"),
                         "SELECT className FROM SqAlbum WHERE primaryKey = " + std::to_string(printer->key())),
              std::vector<std::string>{"PrintAlbum"});

    EXPECT_EQ(mgr->detailAlbum(), nullptr);
    struct Case {
        Key key;
        Album *(AlbumMgr::*get)() const;
    };
    const Case cases[] = {{kEventDetailAlbumKey, &AlbumMgr::detailAlbum},
                          {kPeopleDetailAlbumKey, &AlbumMgr::peopleDetailAlbum},
                          {kPlacesDetailAlbumKey, &AlbumMgr::placesDetailAlbum}};
    for (const auto &c : cases) {
        auto detail = makeRef<FilterAlbum>();
        db->beginWriteTransaction();
        detail->setKey(c.key);
        detail->setDB(db);
        db->endTransaction();
        made.push_back(detail);
        EXPECT_EQ((mgr->*c.get)(), detail.get()) << c.key;
    }
}

TEST_F(AlbumCopiesAndSpecialsTest, LatestEventsOutsideSubscriptions) {
    std::vector<KRRoll *> newestFirst;
    for (auto it = db->rollsNoCopy().rbegin(); it != db->rollsNoCopy().rend(); ++it)
        if (it->second->countVisiblePhotos(true) > 0) newestFirst.push_back(it->second);
    ASSERT_GE(newestFirst.size(), 3u);
    db->beginTransaction();
    for (int32_t n = 0; n < int32_t(newestFirst.size()); ++n) EXPECT_EQ(mgr->rollObjectNMinus(n), newestFirst[size_t(n)]);
    EXPECT_EQ(mgr->rollObjectNMinus(int32_t(newestFirst.size())), nullptr);
    EXPECT_EQ(mgr->rollObjectNMinus(-1), nullptr);
    db->endTransaction();
    // The newest event's first photo in a subscription: that event is passed over.
    auto feed = stored("Feed", {newestFirst[0]->photoAtIndex(0)->key()});
    db->beginWriteTransaction();
    feed->setGroup(kSubscriptionGroup);
    db->endTransaction();
    db->beginTransaction();
    EXPECT_EQ(mgr->firstSubscriptionAlbumContainingPhoto(newestFirst[0]->photoAtIndex(0)->key()), feed.get());
    EXPECT_NE(mgr->firstAlbumContainingPhoto(newestFirst[0]->photoAtIndex(0)->key()), feed.get()) << "not an ordinary album";
    EXPECT_EQ(mgr->rollObjectNMinus(0), newestFirst[1]);
    EXPECT_EQ(mgr->rollObjectNMinus(1), newestFirst[2]);
    db->endTransaction();
}

TEST_F(AlbumCopiesAndSpecialsTest, EventConditionsShowEventsAndTakeThemAlongWhenReleased) {
    auto smart = stored<FilterAlbum>("Events of mine");
    auto lastImportLike = makeRef<FilterAlbum>();
    db->beginWriteTransaction();
    EXPECT_FALSE(smart->showRolls());
    smart->addFilter(Filter::rollFilter(kFilterRoll, kFilterEqual, 7));
    EXPECT_TRUE(smart->showRolls());
    EXPECT_EQ(smart->sortHonorRolls(), 1);
    smart->sqAlbum()->sortOrder = 5;
    smart->releaseFilters(true);
    EXPECT_FALSE(smart->showRolls());
    EXPECT_EQ(smart->sortOrder(), 1) << "sorting by event went with the conditions";
    EXPECT_EQ(smart->sortHonorRolls(), 0);
    EXPECT_EQ(smart->filterCount(), 0u);
    // A condition that is not on events, in an album not sorting by event: no event display.
    smart->setShowRolls(true);
    smart->addFilter(Filter::rankingFilterWithOperation(kFilterEqual, 5, 5));
    EXPECT_FALSE(smart->showRolls());
    // The last-import album keeps showing its events.
    lastImportLike->setKey(kLastImportAlbumKey);
    lastImportLike->setShowRolls(true);
    lastImportLike->addFilter(Filter::rankingFilterWithOperation(kFilterEqual, 5, 5));
    lastImportLike->releaseFilters(true);
    EXPECT_TRUE(lastImportLike->showRolls());
    db->endTransaction();
}

TEST_F(AlbumCopiesAndSpecialsTest, AddingAlbumsAtTheEndAndTakingThemOutQuietly) {
    auto a = makeRef<Album>(), b = makeRef<Album>();
    db->beginWriteTransaction();
    mgr->addAlbumWithName(a, ns("ignored"), nullptr);
    EXPECT_EQ(a->order(), mgr->countAlbumsInGroup(kAllGroups, false));
    EXPECT_NE(a->key(), 0u);
    auto c = makeRef<Album>();
    mgr->addAlbums({b, c});
    EXPECT_EQ(mgr->albumRecs().back().get(), c.get());
    db->endTransaction();
    db->beginTransaction();
    int32_t before = int32_t(mgr->albumRecs().size());
    mgr->_removeAlbumRecs({b.get(), c.get()});
    EXPECT_EQ(int32_t(mgr->albumRecs().size()), before - 2);
    EXPECT_TRUE(db->albumForKey(b->key())) << "still in the library";
    db->endTransaction();
}

TEST_F(AlbumCopiesAndSpecialsTest, SizeOfAnAlbumInBlocks) {
    auto two = stored("Two", {photos[0], photos[1]});
    db->beginTransaction();
    uint64_t expected = 0;
    for (Key k : two->visiblePhotoKeys()) expected += db->photoForKey(k)->diskUsage(4096) + 4096;
    db->endTransaction();
    EXPECT_EQ(two->albumSize(4096), expected);
    EXPECT_GE(two->albumSize(4096), 2u * 4096);
    EXPECT_EQ(two->albumSize(0), 0u);
    EXPECT_EQ(stored("Empty")->albumSize(512), 0u);
}

TEST_F(AlbumCopiesAndSpecialsTest, PhotosOutsideTheLibraryViewHereOrBelow) {
    auto folder = stored<FolderAlbum>("Folder");
    auto inner = stored("Inner", {photos[0]});
    db->beginWriteTransaction();
    inner->setParent(folder.get());
    db->endTransaction();
    db->beginTransaction();
    EXPECT_FALSE(folder->hasNonLibraryPhotos());
    db->endTransaction();
    db->beginWriteTransaction();
    db->photoForKey(photos[0])->setShowInLibrary(false, false);
    db->endTransaction();
    db->beginTransaction();
    EXPECT_TRUE(inner->hasNonLibraryPhotos());
    EXPECT_TRUE(folder->hasNonLibraryPhotos()) << "through the child";
    db->endTransaction();
    db->beginWriteTransaction();
    folder->setShowsChildren(false);  // a folder shows its children from the start
    db->endTransaction();
    EXPECT_FALSE(folder->hasVisibleChildren()) << "children not shown";
    db->beginWriteTransaction();
    folder->setShowsChildren(true);
    db->endTransaction();
    EXPECT_TRUE(folder->hasVisibleChildren());
}

TEST_F(AlbumCopiesAndSpecialsTest, WhatThePhotoModelAndTheStoreAskOfAlbums) {
    auto mine = stored("Mine", {photos[3]});
    auto standIn = stored("Stand-in");
    db->beginWriteTransaction();
    standIn->setRepresentedAlbumAndKey(mine);
    DBAlbum *asStored = mine.get();
    asStored->setShared(true);
    db->endTransaction();
    EXPECT_TRUE(asStored->isShared()) << "the store's sharing pass reads back what it set";
    AlbumInterface *asModel = standIn.get();
    EXPECT_EQ(asModel->representedAlbum(), mine.get());
    KRAlbumManagerInterface *manager = mgr;
    db->beginTransaction();
    KRPhotoInfo *held = db->photoForKey(photos[3]);
    AlbumInterface *first = manager->firstAlbumContainingPhoto(held);
    ASSERT_TRUE(first);
    EXPECT_TRUE(static_cast<Album *>(first)->hasPhoto(photos[3]));
    EXPECT_EQ(manager->firstAlbumContainingPhoto(nullptr), nullptr);
    db->endTransaction();
}

TEST_F(AlbumCopiesAndSpecialsTest, SmartAlbumNamesAndYearHeadersOfTheRepresentedAlbum) {
    auto smart = stored<FilterAlbum>("Best");
    db->beginWriteTransaction();
    EXPECT_TRUE(smart->coreName()->isEqualToString("Best"_ns)) << "the name goes through the core name";
    smart->setName(""_ns);
    smart->setName(nullptr);
    EXPECT_TRUE(smart->name()->isEqualToString("Best"_ns));
    EXPECT_TRUE(smart->coreName()->isEqualToString("Best"_ns));
    auto library = stored("Library stand-in");
    smart->setRepresentedAlbumAndKey(library);
    smart->setYear(2004, 7, 1, false);
    EXPECT_FALSE(smart->isYearOpen(2004, 7, 1));
    EXPECT_TRUE(library->isYearOpen(2004, 7, 1)) << "its own headers while the flag is off";
    smart->setUseRepresentedAlbumYearHeaderState(true);
    EXPECT_TRUE(smart->isYearOpen(2004, 7, 1)) << "now the represented album's";
    smart->setYear(2005, 1, 2, false);
    EXPECT_FALSE(library->isYearOpen(2005, 1, 2));
    db->endTransaction();
}

TEST_F(AlbumCopiesAndSpecialsTest, ACopyOfASavedSlideshowKeepsItsSlidesAndAttributes) {
    auto show = stored<SlideshowAlbum>("Show", {photos[0], photos[1]});
    auto slides = NSMutableArray::array();
    slides->addObject(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(int(photos[1])), "Key"_ns));
    slides->addObject(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(int(photos[0])), "Key"_ns));
    auto stored = NSDictionary::dictionaryWithObjectsAndKeys(slides, "Slides"_ns);
    db->beginWriteTransaction();
    show->setSlideshowDict(stored);
    show->setAttribute("XylaraRepeatSlideshow"_ns, NSNumber::numberWithBool(true));
    show->setAttribute("XylaraSongPathsAttr"_ns, NSArray::arrayWithObject("/music/a.mp3"_ns));
    db->endTransaction();

    db->beginWriteTransaction();
    auto copy = kr_cast<SlideshowAlbum>(show->makeCopyWithDB(true, false));
    db->endTransaction();
    ASSERT_TRUE(copy);
    made.push_back(copy);
    EXPECT_TRUE(copy->slideshowDict()->isEqual(stored)) << "the slides in their order";
    EXPECT_TRUE(copy->repeatSlideShow());
    EXPECT_EQ(std::string(copy->slideshowSongPath()->UTF8String()), "/music/a.mp3");
    EXPECT_EQ(copy->sortOrder(), 0);
    EXPECT_EQ(keysOf(copy.get()), sorted({photos[0], photos[1]}));
}

TEST_F(AlbumCopiesAndSpecialsTest, ASavedSlideshowWhoseShowCannotBeStoredStillGoesIn) {
    // Another show row already holds the key the album gets: the album's
    // own row cannot be inserted.
    db->beginWriteTransaction();
    const Key key = db->nextKeyAndIncrement();
    SqSlideshowAlbum *squatter = SqSlideshowAlbumCreate();
    SqSlideshowAlbumSetPrimaryKey(squatter, key);
    ASSERT_TRUE(db->sqDB()->addSlideshowAlbum(squatter));
    auto show = makeRef<SlideshowAlbum>();
    show->setKey(key);
    show->setDB(db);
    show->setName(ns("Unstored show"));
    show->setUID(FilePath::generateUUID());
    show->addPhoto(photos[2], false);
    show->setSlideshowDict(NSDictionary::dictionaryWithObjectsAndKeys("kept"_ns, "Note"_ns));
    mgr->addAlbum(show, nullptr);
    db->endTransaction();
    made.push_back(show);
    ASSERT_TRUE(show->sqSlideshowAlbum());
    EXPECT_NE(show->sqSlideshowAlbum(), squatter);
    EXPECT_EQ(show->sqSlideshowAlbum()->owner, nullptr) << "left detached";
    EXPECT_TRUE(show->sqAlbum() && show->sqAlbum()->owner) << "the album's own row went in";
    EXPECT_EQ(db->sqDB()->albumForKey(key), show->sqAlbum());
    EXPECT_EQ(keysOf(show.get()), Keys{photos[2]});
    auto note = kr_cast<NSString>(show->slideshowDict()->objectForKey("Note"_ns));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isEqualToString("kept"_ns));
}

// Conditions added as a list end as the same conditions added one by one: the
// same row, the same event display; a missing condition is passed over.
TEST_F(AlbumCopiesAndSpecialsTest, ConditionsAddedTogetherEndAsAddedOneByOne) {
    auto conditions = [] {
        return std::vector<Ref<Filter>>{Filter::textFilter(kFilterKeyword, kFilterEqual, "travel"_ns, false), nullptr,
                                        Filter::rollFilter(kFilterRoll, kFilterEqual, 7),
                                        Filter::rankingFilterWithOperation(kFilterEqual, 5, 5)};
    };
    auto byOne = stored<FilterAlbum>("One by one"), together = stored<FilterAlbum>("Together");
    auto empty = stored<FilterAlbum>("None");
    db->beginWriteTransaction();
    for (const Ref<Filter> &f : conditions()) byOne->addFilter(f);
    together->addFilters(conditions());
    empty->addFilters({nullptr});
    db->endTransaction();
    auto row = [](FilterAlbum *a) { return kr_cast<NSData>(a->sqFilterAlbum()->filterArrayData); };
    ASSERT_TRUE(row(together.get()));
    EXPECT_TRUE(row(together.get())->isEqual(row(byOne.get())));
    auto readBack = FilterArrayFromData(row(together.get()));
    ASSERT_TRUE(readBack);
    ASSERT_EQ(readBack->count(), 3u);
    EXPECT_EQ(kr_cast<Filter>(readBack->objectAtIndex(1))->type(), kFilterRoll);
    EXPECT_EQ(together->filterCount(), 3u);
    EXPECT_TRUE(together->showRolls());
    EXPECT_EQ(together->sortHonorRolls(), byOne->sortHonorRolls());
    EXPECT_EQ(empty->filterCount(), 0u);
}
