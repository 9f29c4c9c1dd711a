// The tree below an album (visible children and their order, visibility of a
// folder, groups inherited from the top), the reserved-key tests, and names:
// the check every name passes, names with counts, type names, file names.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumPeopleAndPlaces.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstring>

namespace {

Ref<Album> child(Album *parent, int32_t order, bool visible = true, uint64_t group = kUserCreatedGroup) {
    auto a = makeRef<Album>();
    a->setGroup(group);
    a->setOrder(order);
    a->setVisible(visible);
    if (parent) parent->addChild(a);
    return a;
}

std::vector<int32_t> ordersOf(const std::vector<Album *> &albums) {
    std::vector<int32_t> out;
    for (Album *a : albums) out.push_back(a->order());
    return out;
}

class FaceCount : public AlbumFaceSource {
public:
    explicit FaceCount(NSUInteger n) : mCount(n) { AlbumSetFaceSource(this); }
    ~FaceCount() override { AlbumSetFaceSource(nullptr); }
    NSUInteger uniqueFaceCount(ImageDB *, bool) override { return mCount; }

private:
    NSUInteger mCount;
};

class AlbumTreeNamesTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override { openLibrary(6); }
    // A persistent album of the library at the top level or in a parent.
    template <class Kind = Album>
    Ref<Kind> stored(const char *name, uint64_t group, Album *parent = nullptr) {
        auto a = makeRef<Kind>();
        db->beginWriteTransaction();
        a->setKey(db->nextKeyAndIncrement());
        a->setDB(db);
        a->setName(ns(name));
        a->setGroup(group);
        if (parent) a->setParent(parent);
        else mgr->addAlbum(a, nullptr);
        db->endTransaction();
        return a;
    }
};

}  // namespace

TEST(AlbumTreeTest, VisibleChildrenAreRenumberedOnlyWhenTheirOrdersDoNotRise) {
    AlbumTestPinEnvironment();
    struct Case {
        std::vector<int32_t> orders;
        std::vector<int32_t> after;
    };
    const Case cases[] = {
        {{5, 5, 9}, {1, 2, 3}},
        {{2, 4, 9}, {2, 4, 9}},
        {{9, 4, 2}, {2, 4, 9}},  // sorted, then rising: kept
        {{3, 3}, {1, 2}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        auto folder = makeRef<FolderAlbum>();
        for (int32_t o : c.orders) child(folder.get(), o);
        EXPECT_EQ(ordersOf(folder->visibleChildren()), c.after) << ::testing::PrintToString(c.orders);
        EXPECT_EQ(folder->numberOfVisibleChildren(), int32_t(c.after.size()));
    }
}

TEST(AlbumTreeTest, HiddenChildrenAndTheCacheOfVisibleChildren) {
    AlbumTestPinEnvironment();
    auto folder = makeRef<FolderAlbum>();
    auto a = child(folder.get(), 1), hidden = child(folder.get(), 2, false), book = child(folder.get(), 3, true, kBookGroup);
    EXPECT_EQ(folder->visibleChildren(), (std::vector<Album *>{a.get(), book.get()}));
    EXPECT_EQ(folder->visibleChildAtIndex(1), book.get());
    EXPECT_EQ(folder->visibleChildAtIndex(2), nullptr);
    EXPECT_EQ(folder->visibleChildAtIndex(-1), nullptr);
    EXPECT_EQ(folder->visibleChildrenInGroup(kBookGroup), std::vector<Album *>{book.get()});
    // Kept until the children change; a removed child leaves it.
    hidden->setVisible(true);
    EXPECT_EQ(folder->numberOfVisibleChildren(), 2);
    folder->_setNeedsToRecomputeVisChildren();
    EXPECT_EQ(folder->numberOfVisibleChildren(), 3);
    folder->removeChild(a.get());
    EXPECT_EQ(folder->visibleChildren(), (std::vector<Album *>{hidden.get(), book.get()}));
    // A folder shown only for its children hides with them.
    hidden->setVisible(false);
    book->setVisible(false);
    EXPECT_TRUE(folder->isVisible());
    folder->setVisibleIfNoChildren(false);
    EXPECT_FALSE(folder->isVisible());
    book->setVisible(true);
    EXPECT_TRUE(folder->isVisible());
}

TEST(AlbumTreeTest, ChildrenByNameAndPersistenceAndTheirReplacement) {
    AlbumTestPinEnvironment();
    auto folder = makeRef<FolderAlbum>();
    auto b = child(folder.get(), 1), a = child(folder.get(), 2), unnamed = child(folder.get(), 3);
    b->setName(ns("Beta"));
    a->setName(ns("alpha"));
    auto emptyRoll = child(folder.get(), 4, true, kRollGroup);
    auto transient = child(folder.get(), 5);
    transient->setPersistent(false);
    folder->setNameSort(true);
    folder->_setNeedsToRecomputeVisChildren();
    auto byName = folder->visibleChildren();
    auto at = [&](Album *x) { return std::find(byName.begin(), byName.end(), x) - byName.begin(); };
    EXPECT_LT(at(a.get()), at(b.get())) << "alpha before Beta, ignoring case";
    EXPECT_LT(at(unnamed.get()), at(a.get())) << "no name sorts first";
    EXPECT_EQ(folder->namedChildren(), (std::vector<Album *>{b.get(), a.get()}));
    EXPECT_EQ(folder->persistentChildren(), (std::vector<Album *>{b.get(), a.get(), unnamed.get()}))
        << "an event album without photos and a transient album are left out";
    EXPECT_TRUE(folder->hasChild(a.get()));
    auto grandchild = child(a.get(), 1);
    EXPECT_TRUE(folder->hasChild(grandchild.get()));
    EXPECT_FALSE(a->hasChild(folder.get()));
    // Replacing the children numbers them from 1; not while the deep-delete flag is set.
    folder->_setChildren({a, b});
    EXPECT_EQ(ordersOf({a.get(), b.get()}), (std::vector<int32_t>{1, 2}));
    folder->setDeepDelete(true);
    folder->_setChildren({b});
    EXPECT_EQ(folder->children().size(), 2u);
}

// Replacing the children never makes an album its own descendant: a chain
// top > middle > bottom (made by addChild) offered as children of bottom
// or middle keeps only what lies outside the chain.
TEST(AlbumTreeTest, ReplacingTheChildrenLeavesOutEveryAlbumThatWouldMakeACycle) {
    AlbumTestPinEnvironment();
    auto top = child(nullptr, 1);
    auto middle = child(top.get(), 1);
    auto bottom = child(middle.get(), 1);
    auto free = child(nullptr, 2);
    Ref<Album> none;
    struct Case {
        const char *what;
        Album *target;
        std::vector<Ref<Album>> given;
        std::vector<Album *> kept;
    } cases[] = {
        {"itself", bottom.get(), {bottom, free}, {free.get()}},
        {"its parent", bottom.get(), {middle}, {}},
        {"its grandparent", bottom.get(), {top, free}, {free.get()}},
        {"a repeat and a null", bottom.get(), {free, none, free}, {free.get()}},
        {"a free album", middle.get(), {bottom, free}, {bottom.get(), free.get()}},
    };
    for (const Case &c : cases) {
        c.target->_setChildren(c.given);
        std::vector<Album *> kept;
        for (const auto &k : c.target->children()) kept.push_back(k.get());
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_FALSE(c.target->hasChild(c.target)) << c.what;
        c.target->_setChildren({});
    }
    // Held below through the list alone (no parent link): still refused.
    auto loose = makeRef<Album>();
    loose->_setChildren({free});
    free->_setChildren({loose});
    EXPECT_TRUE(free->children().empty());
    loose->_setChildren({});
    middle->_setChildren({bottom});
}

TEST(AlbumTreeTest, GroupsOfTheTopAndTheReservedKeys) {
    AlbumTestPinEnvironment();
    auto container = makeRef<Album>();
    container->setGroup(kSubscriptionGroup);
    auto feed = child(container.get(), 1, true, kUserCreatedGroup);
    auto grandchild = child(feed.get(), 1, true, kUserCreatedGroup);
    EXPECT_TRUE(grandchild->isInSubscriptionGroup());
    EXPECT_FALSE(grandchild->isInGroup(kSubscriptionGroup));
    EXPECT_FALSE(grandchild->isInDPAPGroup());
    EXPECT_FALSE(grandchild->isInImportGroup());
    EXPECT_TRUE(grandchild->isDescendentInGroup(kSubscriptionGroup));
    EXPECT_FALSE(container->isDescendentInGroup(kUserCreatedGroup));

    struct KeyCase {
        Key key;
        bool year, events, people, places, eventDetail, peopleDetail, placesDetail, detail;
    };
    const KeyCase cases[] = {
        {999008, false, false, false, false, false, false, false, false},
        {999009, true, false, false, false, false, false, false, false},
        {999019, true, false, false, false, false, false, false, false},
        {999020, false, false, false, false, false, false, false, false},
        {999038, false, true, false, false, false, false, false, false},
        {999039, false, false, false, false, true, false, false, true},
        {999042, false, false, false, false, false, false, false, true},
        {999043, false, false, false, false, false, false, false, false},
        {999044, false, false, true, false, false, false, false, false},
        {999045, false, false, false, false, false, true, false, false},
        {999046, false, false, false, true, false, false, false, false},
        {999047, false, false, false, false, false, false, true, false},
    };
    for (const auto &c : cases) {
        auto a = makeRef<Album>();
        a->setKey(c.key);
        auto standIn = makeRef<Album>();
        standIn->setKey(5);
        standIn->setRepresentedAlbum(a);
        for (Album *album : {a.get(), standIn.get()}) {
            bool through = album == standIn.get();
            SCOPED_TRACE(::testing::Message() << c.key << (through ? " through the represented album" : ""));
            EXPECT_EQ(album->isYearAlbum(), c.year && !through);
            EXPECT_EQ(album->isEventAlbum(true), c.events);
            EXPECT_EQ(album->isPeopleAlbum(true), c.people);
            EXPECT_EQ(album->isPlacesAlbum(true), c.places);
            EXPECT_EQ(album->isEventDetailAlbum(true), c.eventDetail);
            EXPECT_EQ(album->isPeopleDetailAlbum(true), c.peopleDetail);
            EXPECT_EQ(album->isPlacesDetailAlbum(true), c.placesDetail);
            EXPECT_EQ(album->isDetailAlbum(true), c.detail);
            // Without the flag only the album's own key counts.
            EXPECT_EQ(album->isEventAlbum(false), c.events && !through);
            EXPECT_EQ(album->isPeopleDetailAlbum(false), c.peopleDetail && !through);
            EXPECT_EQ(album->isDetailAlbum(false), c.detail && !through);
        }
    }
}

TEST(AlbumNameTest, TheNameOfTheRepresentedAlbumStandsInForAMissingName) {
    AlbumTestPinEnvironment();
    auto named = makeRef<Album>(), standIn = makeRef<Album>();
    named->setName(ns("Library"));
    standIn->setRepresentedAlbum(named);
    EXPECT_TRUE(standIn->name()->isEqualToString(ns("Library")));
    EXPECT_FALSE(standIn->hasName());
    EXPECT_FALSE(standIn->_nameNoRecursion());
    standIn->setName(ns("Own"));
    EXPECT_TRUE(standIn->name()->isEqualToString(ns("Own")));
}

TEST(AlbumNameTest, RenamingAnnouncesOnlyAnAlbumThatHadAName) {
    AlbumTestPinEnvironment();
    auto album = makeRef<Album>();
    AlbumChangeCounter changes(album->messageSender());
    album->setName(ns("First"));
    EXPECT_EQ(changes.count, 0) << "naming an unnamed album is no change to announce";
    EXPECT_TRUE(album->isModified());
    album->setName(ns("Second"));
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(changes.fields & kAlbumChangedName, kAlbumChangedName);
    album->setName(ns("Second"));
    EXPECT_EQ(changes.count, 1) << "the same name changes nothing";
}

// Every name a user gives an album: what the album keeps, and what the
// manager offers as a free name in its place.
TEST_F(AlbumTreeNamesTest, NameValidationTable) {
    auto trips = stored<FolderAlbum>("Trips", kFolderGroup);
    auto paris = stored("Paris", kUserCreatedGroup, trips.get());
    auto events = mgr->eventsAlbum();
    ASSERT_TRUE(events);
    const std::string longName(300, 'x');
    struct Case {
        const char *given;
        const char *kept;      // the album's name afterwards
        const char *freeName;  // uniqueNameFromStringIfNeeded of the text while the album is so named
    };
    const std::string longFree = longName + " 2";
    const Case cases[] = {
        {"", "Rome", ""},                                        // empty: refused, the old name stays
        {nullptr, "Rome", ""},                                   // none: the same
        {longName.c_str(), longName.c_str(), longFree.c_str()},  // taken whole, never cut
        {"Paris", "Paris", "Paris 2"},                           // a duplicate in the folder is kept
        {"PARIS", "PARIS", "PARIS 2"},                           // ignoring case, Paris and PARIS are one name
        {"AEvents", "AEvents", "AEvents 2"},                     // a string key is a name like any other
    };
    auto rome = stored("Rome", kUserCreatedGroup, trips.get());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given ? std::string(c.given).substr(0, 20) : std::string("nil"));
        db->beginWriteTransaction();
        rome->setName(c.given ? ns(c.given) : nullptr);
        db->endTransaction();
        db->beginTransaction();
        EXPECT_EQ(rome->name()->UTF8String(), std::string(c.kept));
        // The manager's check accepts every text as it stands, for an album and for a new one.
        Ref<NSString> text = c.given ? ns(c.given) : ""_ns;
        for (Album *asking : {static_cast<Album *>(rome.get()), static_cast<Album *>(nullptr)}) {
            Ref<NSString> checked = mgr->validateName(text, asking);
            ASSERT_TRUE(checked);
            EXPECT_EQ(checked->UTF8String(), std::string(c.given ? c.given : ""));
        }
        auto free = mgr->uniqueNameFromStringIfNeeded(c.given ? ns(c.given) : ""_ns);
        EXPECT_EQ(free->UTF8String(), std::string(c.freeName));
        db->endTransaction();
    }
    // The special albums' names are taken like any other.
    db->beginTransaction();
    Ref<NSString> eventsName = events->name();
    ASSERT_TRUE(eventsName);
    EXPECT_TRUE(mgr->validateName(eventsName, nullptr)->isEqualToString(eventsName));
    auto free = mgr->uniqueNameFromStringIfNeeded(eventsName);
    EXPECT_TRUE(free->isEqualToString(NSString::stringWithFormat("%@ 2", eventsName))) << free->UTF8String();
    auto library = mgr->archiveAlbum()->name();
    EXPECT_TRUE(mgr->validateName(library, mgr->archiveAlbum())->isEqualToString(library));
    EXPECT_FALSE(mgr->uniqueNameFromStringIfNeeded(library)->isEqualToString(library));
    db->endTransaction();
}

TEST_F(AlbumTreeNamesTest, NamesWithCounts) {
    FaceCount faces(1234);
    auto people = makeRef<Album>(), shelfLike = makeRef<Album>();
    db->beginWriteTransaction();
    people->setKey(kPeopleAlbumKey);
    people->setDB(db);
    people->setName(ns("People"));
    db->endTransaction();
    mgr->setIncludeCountWithName(false);
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey("CountInAlbumNames"_ns));
    EXPECT_EQ(people->nameWithCount()->UTF8String(), std::string("People"));
    mgr->setIncludeCountWithName(true);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("CountInAlbumNames"_ns));
    EXPECT_EQ(people->nameWithCount()->UTF8String(), std::string("People (1,234)"));
    EXPECT_EQ(people->nameWithCountAlways()->UTF8String(), std::string("People (1,234)"));
    // The shelf never shows its count.
    Album *shelf = mgr->shelfAlbum();
    ASSERT_TRUE(shelf);
    EXPECT_TRUE(shelf->nameWithCount()->isEqualToString(shelf->name()));
    // A smart album waiting for its pass has no count yet (-1): the plain name.
    auto smart = makeRef<FilterAlbum>();
    smart->setName(ns("Waiting"));
    EXPECT_EQ(smart->cachedNameWithCount()->UTF8String(), std::string("Waiting"));
    // A renamed album drops its cached text.
    db->beginWriteTransaction();
    people->setName(ns("Faces"));
    db->endTransaction();
    EXPECT_EQ(people->nameWithCount()->UTF8String(), std::string("Faces (1,234)"));
    mgr->setIncludeCountWithName(false);
}

TEST_F(AlbumTreeNamesTest, TypeNamesByGroupAndFileNamesAlongTheTree) {
    auto folder = stored<FolderAlbum>("Trips: 2008", kFolderGroup);
    auto inner = stored("Paris/Rome", kUserCreatedGroup, folder.get());
    auto smart = stored<FilterAlbum>("Smart", kSmartGroup);
    auto book = stored<BookAlbum>("Book", kBookGroup);
    auto sub = stored("Feed", kSubscriptionGroup);
    auto emptyEvent = makeRef<Album>();
    db->beginWriteTransaction();
    emptyEvent->setKey(kEmptyEventAlbumKey);
    emptyEvent->setDB(db);
    emptyEvent->setGroup(kPredefinedGroup);
    auto otherPredefined = stored("Other", kPredefinedGroup);
    db->endTransaction();
    struct Case {
        Album *album;
        const char *key;
    };
    const Case cases[] = {
        {mgr->archiveAlbum(), "AMArchiveAlbumName"}, {smart.get(), "AMSmartAlbumType"},
        {folder.get(), "AMFolderAlbumType"},        {inner.get(), "AMRegularAlbumType"},
        {book.get(), "AMBookAlbumType"},            {sub.get(), "AMSubscribedAlbumType"},
        {emptyEvent.get(), "AMSelectedEventAlbumType"}, {mgr->trashAlbum(), "AMTrashAlbumType"},
        {mgr->shelfAlbum(), "ABShelfAlbumType"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.album) << c.key;
        auto expected = StringUtil::stringFromTable("Album"_ns, ns(c.key));
        EXPECT_TRUE(c.album->albumType()->isEqualToString(expected ? expected : ""_ns)) << c.key;
    }
    EXPECT_EQ(StringUtil::stringFromTable("Album"_ns, "AMArchiveAlbumName"_ns)->UTF8String(), std::string("Library.data"));
    EXPECT_EQ(otherPredefined->albumType()->length(), 0u) << "a predefined album of no known kind has no type name";
    EXPECT_EQ(makeRef<Album>()->albumType()->length(), 0u) << "no manager, no type name";
    // The file name follows the tree, each name made a valid file name.
    db->beginWriteTransaction();
    folder->_setName(ns("Trips/2008"));
    inner->_setName(ns("Paris/Rome"));
    db->endTransaction();
    EXPECT_EQ(folder->fileName()->UTF8String(), std::string("Trips:2008"));
    EXPECT_EQ(inner->fileName()->UTF8String(), std::string("Trips:2008/Paris:Rome"));
}

TEST(AlbumFlagsTest, YearHeadersAreStoredOnlyWhileClosed) {
    AlbumTestPinEnvironment();
    auto album = makeRef<Album>();
    AlbumChangeCounter changes(album->messageSender());
    EXPECT_TRUE(album->isYearOpen(2004, 7, 1));
    album->setYear(2004, 7, 1, true);
    EXPECT_EQ(changes.count, 0) << "already open";
    album->setYear(2004, 7, 1, false);
    auto headers = kr_cast<NSDictionary>(album->sqAlbum()->yearHeaders);
    ASSERT_TRUE(headers);
    ASSERT_EQ(headers->count(), 1u);
    auto closed = kr_cast<NSNumber>(headers->objectForKey(ns("20040701")));
    ASSERT_TRUE(closed);
    EXPECT_FALSE(closed->boolValue());
    EXPECT_FALSE(album->isYearOpen(2004, 7, 1));
    EXPECT_TRUE(album->isYearOpen(2004, 7, 2));
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(changes.fields, kAlbumChangedYearHeaders);
    album->setYear(2004, 7, 1, true);
    EXPECT_FALSE(album->sqAlbum()->yearHeaders) << "an empty dictionary is stored as nil";
    EXPECT_EQ(changes.count, 2);
}

TEST(AlbumFlagsTest, ModificationRightsFollowTheTree) {
    AlbumTestPinEnvironment();
    auto top = makeRef<Album>(), middle = makeRef<Album>(), leaf = makeRef<Album>();
    top->addChild(middle);
    middle->addChild(leaf);
    struct Case {
        bool top, middle, leaf;           // own flags
        bool leafAllows, leafReadOnlyRoot, middleReadOnlyRoot;
    };
    const Case cases[] = {
        {true, true, true, true, false, false},
        {false, true, true, false, false, false},  // the refusal comes from above: not the root of it
        {true, false, true, false, false, true},   // the middle album is where the refusal starts
        {true, true, false, false, true, false},
    };
    for (const auto &c : cases) {
        top->setAllowsModification(c.top);
        middle->setAllowsModification(c.middle);
        leaf->setAllowsModification(c.leaf);
        EXPECT_EQ(leaf->allowsModification(), c.leafAllows);
        EXPECT_EQ(leaf->isReadOnlyRootArchive(), c.leafReadOnlyRoot);
        EXPECT_EQ(middle->isReadOnlyRootArchive(), c.middleReadOnlyRoot);
        EXPECT_EQ(leaf->allowsReorder(), c.leafAllows);
    }
    top->setAllowsModification(false);
    EXPECT_TRUE(top->isReadOnlyRootArchive()) << "at the top level";
    leaf->setAllowsModification(true);
    middle->setAllowsModification(true);
    top->setAllowsModification(true);
    leaf->setAllowsReorder(false);
    EXPECT_TRUE(leaf->allowsModification());
    EXPECT_FALSE(leaf->allowsReorder());
}

TEST(AlbumFlagsTest, IconsRepresentedAlbumsScrollPositionsAndDescriptions) {
    AlbumTestPinEnvironment();
    auto plain = makeRef<Album>();
    auto folder = makeRef<FolderAlbum>();
    for (Album *a : {plain.get(), static_cast<Album *>(folder.get())}) {
        a->setIconImageName(ns("sl-icon-small_album"));
        a->setLargeIconImageName(ns("sl-icon_album"));
    }
    EXPECT_EQ(plain->iconNameUsingLargeAppearance(true)->UTF8String(), std::string("sl-icon_album"));
    EXPECT_EQ(folder->iconNameUsingLargeAppearance(true)->UTF8String(), std::string("sl-icon-small_album"));
    EXPECT_EQ(plain->iconNameUsingLargeAppearance(false)->UTF8String(), std::string("sl-icon-small_album"));

    auto library = makeRef<Album>();
    library->setKey(kLibraryAlbumKey);
    EXPECT_EQ(plain->representedAlbum(), plain.get());
    plain->setRepresentedAlbumAndKey(library);
    EXPECT_EQ(plain->representedAlbum(), library.get());
    EXPECT_EQ(plain->representedAlbumKeyForLoading(), kLibraryAlbumKey);

    AlbumChangeCounter changes(plain->messageSender());
    plain->setLastScrollFloat(0.5f);
    EXPECT_EQ(changes.fields, kAlbumChangedScrollFloat);
    plain->setLastScrollLong(12);
    EXPECT_EQ(changes.fields, kAlbumChangedScrollLong);
    plain->setLastScrollLong(12);
    EXPECT_EQ(changes.count, 2) << "the same position is no change";

    plain->setKey(42);
    plain->setName(ns("Trip"));
    plain->setGroup(kUserCreatedGroup | kSmartGroup | kPredefinedGroup);
    std::string text = plain->description()->UTF8String();
    EXPECT_EQ(text.rfind("Album: name = Trip, key = 42, order = 0, self = <0x", 0), 0u) << text;
    EXPECT_NE(text.find(", count = NCC, group=0x00003002: PredefinedGroup SmartGroup UserCreatedGroup"), std::string::npos)
        << text;
    std::string listed = folder->listDescription()->UTF8String();
    EXPECT_EQ(listed, "-- count = 0 --\n");
    auto waiting = makeRef<FilterAlbum>();
    EXPECT_EQ(waiting->listDescription()->UTF8String(), std::string("listDescription - photos not currently computed"));
}

TEST(AlbumFlagsTest, FaceKeysOfASmartAlbumOfNamedPersons) {
    AlbumTestPinEnvironment();
    auto smart = makeRef<FilterAlbum>();
    EXPECT_EQ(smart->extractFaceKeysFromAlbum()->count(), 0u);
    auto people = Filter::initWithType(kFilterPeople, 1);
    people->setIntArg1(2);
    auto query = NSMutableDictionary::dictionary();
    query->setObject(NSArray::arrayWithObjects(NSNumber::numberWithUnsignedInt(7), NSNumber::numberWithUnsignedInt(9)),
                     "QueryValue"_ns);
    people->setUserInfo(query);
    smart->addFilter(Filter::rankingFilterWithOperation(kFilterEqual, 5, 5));
    smart->addFilter(people);
    EXPECT_EQ(smart->extractFaceKeysFromAlbum()->keys(), (std::vector<Key>{7, 9}));
    people->setIntArg1(1);
    EXPECT_EQ(smart->extractFaceKeysFromAlbum()->count(), 0u) << "not the named-persons condition";
    EXPECT_EQ(makeRef<Album>()->extractFaceKeysFromAlbum()->count(), 0u);
}

TEST(AlbumFlagsTest, FileNamesFollowTheParent) {
    AlbumTestPinEnvironment();
    auto folder = makeRef<FolderAlbum>(), other = makeRef<FolderAlbum>();
    auto album = makeRef<Album>();
    folder->setFileName(ns("Trips/2008"));
    EXPECT_EQ(folder->fileName()->UTF8String(), std::string("Trips:2008"));
    other->setFileName(ns("Other"));
    album->setName(ns("Rome"));
    album->setParent(folder.get());
    EXPECT_EQ(album->fileName()->UTF8String(), std::string("Trips:2008/Rome"));
    album->setParent(other.get());
    EXPECT_EQ(album->fileName()->UTF8String(), std::string("Other/Rome"));
    album->setParent(nullptr);
    EXPECT_EQ(album->fileName()->UTF8String(), std::string("Rome"));
}
