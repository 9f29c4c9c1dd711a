// Keywords: finding and adding, keys, the old archive form, untitled names,
// shortcuts, and the category tree.
#include "platform/AppKit/NSMenu.h"
#include "AlbumTestSupport.h"

#include "Album/KeywordMgr.h"
#include "SqDB/SqDB.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSValue.h"

namespace {

class KeywordMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        AlbumTestPinEnvironment();
        mgr = KeywordMgr::initWithDB(nullptr);
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const id &o : *mgr->keywords()) out.push_back(kr_cast<Keyword>(o)->stringValue()->UTF8String());
        return out;
    }
    Ref<KeywordMgr> mgr;
};

Ref<KeywordMgr> decodeManager(const Ref<NSDictionary> &d) {
    auto m = makeRef<KeywordMgr>();
    m->initWithDictionary(d);
    return m;
}

}  // namespace

TEST_F(KeywordMgrTest, FindOrAddTrimsAndIgnoresCase) {
    auto a = mgr->findOrAddKeywordByString(ns("\tBeach\n"));
    auto b = mgr->findOrAddKeywordByString(ns("beach"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(mgr->count(), 1u);
    EXPECT_TRUE(a->stringValue()->isEqualToString("Beach"_ns));
    EXPECT_FALSE(mgr->findOrAddKeywordByString(ns("\t\n")));
    EXPECT_EQ(mgr->findKeywordByString(nullptr), NSNotFound);

    // The favourite sorts first whatever its letters; then by title, ignoring case.
    mgr->findOrAddKeywordByString("Forest"_ns);
    mgr->findOrAddKeywordByString("dune"_ns);
    mgr->favoriteKeyword();
    EXPECT_EQ(titles(), (std::vector<std::string>{"_Favorite_", "Beach", "dune", "Forest"}));
    EXPECT_FALSE(mgr->canRenameKeywordAtIndex(0, "x"_ns));
    EXPECT_FALSE(mgr->canRenameKeywordAtIndex(1, "FOREST"_ns));
    EXPECT_TRUE(mgr->canRenameKeywordAtIndex(1, "BEACH"_ns));
}

TEST_F(KeywordMgrTest, KeysComeAfterEveryKeyInUse) {
    AlbumTempFolder folder;
    SqDB db(folder.path);
    ASSERT_TRUE(db.create());
    ASSERT_EQ(db.beginExclusiveTransaction(), 0);
    for (Key k : {3u, 7u, 12u}) {
        SqKeyword *r = SqKeywordCreate();
        SqKeywordSetPrimaryKey(r, k);
        SqKeywordSetTitle(r, NSString::stringWithFormat("k%u", k));
        ASSERT_TRUE(db.addKeyword(r, true));
    }
    auto fromDB = KeywordMgr::initWithSqDB(&db, nullptr);
    EXPECT_EQ(fromDB->count(), 3u);
    // The blank category tree's root took a key before the rows were read.
    EXPECT_EQ(fromDB->nextKey(), 13u);
    auto added = fromDB->findOrAddKeywordByString("new"_ns);
    EXPECT_EQ(added->key(), 13u);
    EXPECT_TRUE(added->isAttached());
    EXPECT_TRUE(db.keywordForKey(13));
    fromDB = nullptr;
    db.endTransaction();

    // An old counter below a key in use is raised above it.
    auto used = NSArray::arrayWithObject(Keyword::initWithKey(9, "Sea"_ns, nullptr));
    auto old = decodeManager(NSDictionary::dictionaryWithObjectsAndKeys(
        used, "UsedKeywords"_ns, NSNumber::numberWithUnsignedLong(2), "NextKey"_ns));
    EXPECT_EQ(old->nextKey(), 10u);
    EXPECT_EQ(old->findOrAddKeywordByString("Sky"_ns)->key(), 10u);
}

TEST_F(KeywordMgrTest, OldArchiveForms) {
    auto used = NSArray::arrayWithObject(Keyword::initWithKey(4, "Beach"_ns, "b"_ns));
    auto list = NSArray::arrayWithObjects("x"_ns, "Sea"_ns, ns("\t"), "Sky"_ns);
    auto m = decodeManager(NSDictionary::dictionaryWithObjectsAndKeys(
        used, "UsedKeywords"_ns, list, "KeywordList"_ns, NSNumber::numberWithUnsignedLong(20), "NextKey"_ns));
    mgr = m;
    EXPECT_EQ(titles(), (std::vector<std::string>{"Beach", "Sea", "Sky"}));
    EXPECT_TRUE(m->keywordWithShortcut("b"_ns));

    // Wrong kinds count as absent; the coded form round-trips.
    auto bad = decodeManager(NSDictionary::dictionaryWithObjectsAndKeys(
        "x"_ns, "UsedKeywords"_ns, NSArray::array(), "Categories5"_ns));
    EXPECT_EQ(bad->count(), 0u);
    ASSERT_TRUE(bad->rootCategory());
    m->addSubcategoryNamed("Travel"_ns, nullptr);
    auto back = kr_cast<KeywordMgr>(NSUnarchiver::unarchiveObjectWithData(m->keywordData()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->count(), 3u);
    EXPECT_EQ(back->nextKey(), m->nextKey());
    EXPECT_EQ(back->allCategories()->count(), 1u);
}

TEST_F(KeywordMgrTest, UntitledNamesAndShortcutSuggestions) {
    mgr->findOrAddKeywordByString("Untitled"_ns);
    mgr->findOrAddKeywordByString("Untitled-2"_ns);
    EXPECT_TRUE(mgr->untitledKeywordString()->isEqualToString("Untitled-3"_ns));
    EXPECT_TRUE(mgr->suggestShortcutForKeywordName(ns("\u00C9t\u00E9"))->isEqualToString("e"_ns));
    mgr->findOrAddKeywordByString("taken"_ns)->setShortcut("e"_ns);
    EXPECT_TRUE(mgr->suggestShortcutForKeywordName(ns("\u00C9t\u00E9"))->isEqualToString("t"_ns));
    EXPECT_TRUE(mgr->suggestShortcutForKeywordName(ns("   "))->isEqualToString("a"_ns));
    EXPECT_TRUE(mgr->suggestShortcutForKeywordName(nullptr)->isEqualToString(""_ns));
}

TEST_F(KeywordMgrTest, CategoryTreeEdits) {
    auto travel = mgr->addSubcategoryNamed("Travel"_ns, nullptr);
    ASSERT_TRUE(travel);
    EXPECT_FALSE(mgr->addSubcategoryNamed("Travel"_ns, nullptr));
    auto europe = mgr->addSubcategoryNamed("Europe"_ns, travel);
    auto innerTravel = mgr->addSubcategoryNamed("Travel"_ns, europe);
    ASSERT_TRUE(innerTravel);
    // A category cannot move below itself.
    EXPECT_FALSE(mgr->moveCategory(travel, europe));
    EXPECT_EQ(mgr->depthOfCategory(europe), 2);

    auto a = mgr->rootCategory(), second = mgr->addSubcategoryNamed("B"_ns, nullptr),
         third = mgr->addSubcategoryNamed("C"_ns, nullptr);
    (void)a;
    auto order = [&] {
        std::string s;
        for (const id &o : *mgr->topCategories()) s += KeywordCategoryName(kr_cast<NSMutableDictionary>(o))->UTF8String() + std::string(" ");
        return s;
    };
    EXPECT_FALSE(mgr->reorderCategory(travel, 0));
    EXPECT_TRUE(mgr->reorderCategory(travel, 1));
    EXPECT_EQ(order(), "Travel B C ");
    EXPECT_TRUE(mgr->reorderCategory(travel, 3));
    EXPECT_EQ(order(), "B C Travel ");

    // Keys of a category and its subcategories, each once.
    KeywordCategoryAdd(travel, 5);
    KeywordCategoryAdd(europe, 5);
    KeywordCategoryAdd(europe, 6);
    EXPECT_EQ(KeywordCategoryKeywordsRecursive(travel)->count(), 2u);
    EXPECT_FALSE(mgr->categoryWithKey(0));
    EXPECT_EQ(mgr->categoryWithKey(KeywordCategoryKey(europe)), europe);
    KeywordCategorySetIsExpanded(europe, false);
    EXPECT_FALSE(europe->objectForKey("disclose"_ns));
    EXPECT_FALSE(KeywordCategoryIsExpanded(europe));
    // The menu: every category below the root in pre-order, indented by depth, tagged with its key.
    Ref<NSMenu> menu = mgr->categorySelectionMenu();
    const std::pair<const char *, KeywordCategory> items[] = {
        {"B", second}, {"C", third}, {"Travel", travel}, {"   Europe", europe}, {"      Travel", innerTravel}};
    ASSERT_EQ(menu->numberOfItems(), NSInteger(std::size(items)));
    for (NSInteger i = 0; i < menu->numberOfItems(); ++i) {
        NSMenuItem *item = menu->itemAtIndex(i);
        EXPECT_EQ(item->title()->UTF8String(), std::string(items[i].first));
        EXPECT_EQ(item->tag(), KeywordCategoryKey(items[i].second));
        EXPECT_EQ(item->action(), SEL("categorySelected:"));
        EXPECT_EQ(item->target(), nullptr);  // the first responder
        EXPECT_EQ(item->keyEquivalent()->length(), 0u);
    }
    (void)second;
    (void)third;
}

TEST_F(KeywordMgrTest, HostileCategoryTreesAreRepaired) {
    // A tree that contains itself, a shared child and wrong kinds.
    auto root = NSMutableDictionary::dictionary();
    auto shared = NSMutableDictionary::dictionaryWithObjectsAndKeys("Shared"_ns, "name"_ns, NSNumber::numberWithInt(40), "key"_ns);
    auto subs = NSMutableArray::arrayWithObjects(root, shared, shared, "junk"_ns);
    root->setObject("__root__"_ns, "name"_ns);
    root->setObject(NSNumber::numberWithInt(1), "key"_ns);
    root->setObject(subs, "subcategories"_ns);
    root->setObject(NSArray::arrayWithObjects(NSNumber::numberWithInt(3), "x"_ns, NSNumber::numberWithInt(3)), "keys"_ns);
    auto m = decodeManager(NSDictionary::dictionaryWithObjectsAndKeys(root, "Categories5"_ns));
    ASSERT_TRUE(m->rootCategory());
    EXPECT_NE(m->rootCategory(), root);
    EXPECT_EQ(m->allCategories()->count(), 1u);
    EXPECT_EQ(KeywordCategoryKeywordsNonRecursive(m->rootCategory())->count(), 1u);
    EXPECT_EQ(m->nextKey(), 41u);
    // The copy is mutable all the way down.
    EXPECT_TRUE(m->addSubcategoryNamed("New"_ns, kr_cast<NSMutableDictionary>(m->allCategories()->objectAtIndex(0))));
    subs->removeAllObjects();  // the fixture's own cycle
}
