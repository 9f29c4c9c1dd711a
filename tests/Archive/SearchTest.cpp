// The library window's search: the conditions each kind of search puts into
// the temporary search album, the album it shows in place of the searched
// one, the photos it then holds, the states and their announcements, and the
// place picker's and a proximity answer's searches.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumKeywords.h"
#include "Album/Filter.h"
#include "Album/KeywordMgr.h"
#include "Archive/search/KRArchiveSearcher.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"
#include "ui/search/PopupSearchField.h"
#include "ui/search/SearchHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace archive_test;

// One condition as the tables below write it.
struct Cond {
    int32_t type, op;
    std::string text;  // the query value or text ("" for none)
    int32_t a, b;      // ranking bounds (ranking), days (date); else 0
    bool operator==(const Cond &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Cond &c)
{
    return os << "{" << c.type << "," << c.op << ",\"" << c.text << "\"," << c.a << "," << c.b << "}";
}

std::string textOf(const Filter &f)
{
    if (f.textSearchString())
        return f.textSearchString()->UTF8String();
    if (auto *value = kr_cast<NSString>(f.queryValue().get()))
        return value->UTF8String();
    return "";
}

std::vector<Cond> conditionsOf(FilterAlbum *album)
{
    std::vector<Cond> out;
    if (!album)
        return out;
    for (NSUInteger i = 0; i < album->filterCount(); ++i) {
        Ref<Filter> f = album->filterAtIndex(i);
        Cond c{f->type(), f->operation(), textOf(*f), 0, 0};
        if (f->type() == kFilterRanking) {
            c.a = f->intArg1();
            c.b = f->intArg2();
        } else if (f->type() == kFilterPhotoDate) {
            c.a = int32_t(f->doubleArg1());
            c.b = int32_t(f->doubleArg2());
        }
        out.push_back(c);
    }
    return out;
}

// A place picker of the test's own: any object it is told is the picker.
class PlaceHost : public SearchHost {
public:
    bool isLocationPicker(const id &sender) override { return sender && sender.get() == picker.get(); }
    NSRect locationPickerMapRect() override { return mapRect; }
    id picker = makeRef<NSObject>();
    NSRect mapRect = NSMakeRect(2.25, 48.5, 0.5, 0.25);
};

class SearchTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        searcher = c->krArchiveSearcher();
        ASSERT_NE(searcher, nullptr);
        library = dynamic_cast<Album *>(doc->currentAlbum());
        ASSERT_NE(library, nullptr);
        ASSERT_NE(library->key(), kKRSearchAlbumKey);
        token = NSNotificationCenter::defaultCenter()->addObserverForName(
            kKRSearchStateChanged, nullptr, [this](NSNotification *n) {
                auto *info = n->userInfo().get();
                auto *state = info ? kr_cast<NSNumber>(info->objectForKey("SearchState"_ns).get()) : nullptr;
                auto *field = info ? kr_cast<NSNumber>(info->objectForKey("SearchField"_ns).get()) : nullptr;
                states.push_back({field ? field->intValue() : -1, state ? state->intValue() : -1,
                                  info && info->objectForKey("SearchObject"_ns)});
                EXPECT_EQ(n->object().get(), static_cast<NSObject *>(searcher));
            });
    }
    void TearDown() override
    {
        if (token)
            NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        SearchHost::setShared(nullptr);
        ArchiveWindowTest::TearDown();
    }
    Album *current() const { return dynamic_cast<Album *>(doc->currentAlbum()); }
    // The photos the search album takes from its conditions.
    std::vector<Key> filtered()
    {
        FilterAlbum *album = searcher->filterAlbum();
        if (!album)
            return {};
        db->beginWriteTransaction();
        album->filterPhotos(*mgr);
        std::vector<Key> keys = album->photoKeys();
        db->endTransaction();
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    struct Announced {
        int kind, state;
        bool hasObject;
        bool operator==(const Announced &) const = default;
    };
    KRArchiveSearcher *searcher = nullptr;
    Album *library = nullptr;
    id token;
    std::vector<Announced> states;
};

// Typing "beach **": a word condition for each word, the user-text and
// event-text conditions over the whole string and a rating of exactly two
// stars; any one that holds shows the photo.
TEST_F(SearchTest, TextSearchBuildsWordTextEventAndStarConditions)
{
    ASSERT_GE(photos.size(), 4u);
    db->beginWriteTransaction();
    db->photoForKey(photos[0])->setCaption("Beach at dawn **"_ns, false, true);
    db->photoForKey(photos[1])->setRating(2, false, true);
    db->photoForKey(photos[2])->setRating(3, false, true);
    db->photoForKey(photos[3])->setCaption("Garden"_ns, false, true);
    db->endTransaction();

    searcher->searchForObject("beach **"_ns, PopupSearchKindAll);
    const std::vector<Cond> want = {
        {20, 6, "beach", 0, 0}, {20, 6, "**", 0, 0}, {1, 6, "beach **", 0, 0}, {6, 6, "beach **", 0, 0},
        {7, 1, "", 2, 2},
    };
    EXPECT_EQ(conditionsOf(searcher->filterAlbum()), want);
    FilterAlbum *album = searcher->filterAlbum();
    ASSERT_NE(album, nullptr);
    EXPECT_FALSE(album->matchAllFilters());
    EXPECT_EQ(album->key(), kKRSearchAlbumKey);
    EXPECT_FALSE(album->isVisible());
    EXPECT_EQ(current(), album);
    EXPECT_EQ(album->representedAlbumObject(), library);
    EXPECT_EQ(searcher->searchState(), KRSearchStateShown);
    EXPECT_TRUE(c->isSearching());
    EXPECT_EQ(filtered(), (std::vector<Key>{photos[0], photos[1]}));
    EXPECT_EQ(states, (std::vector<Announced>{{1, 2, true}}));
}

// Words are split at single spaces: runs of spaces give no empty words, and
// each word's leading asterisks become a rating of that many stars.
TEST_F(SearchTest, WordsAndStarRatingsByTable)
{
    struct Row {
        const char *typed;
        std::vector<std::string> words;
        std::vector<int32_t> stars;
    };
    const Row rows[] = {
        {"beach", {"beach"}, {}},
        {"a  b", {"a", "b"}, {}},
        {"*", {"*"}, {1}},
        {"***** x", {"*****", "x"}, {5}},
        {"*a **b", {"*a", "**b"}, {1, 2}},
        {"a*", {"a*"}, {}},
    };
    for (const Row &row : rows) {
        searcher->searchForObject(NSString::stringWithUTF8String(row.typed), PopupSearchKindAll);
        std::vector<Cond> want;
        for (const std::string &w : row.words)
            want.push_back({20, 6, w, 0, 0});
        want.push_back({1, 6, row.typed, 0, 0});
        want.push_back({6, 6, row.typed, 0, 0});
        for (int32_t n : row.stars)
            want.push_back({7, 1, "", n, n});
        EXPECT_EQ(conditionsOf(searcher->filterAlbum()), want) << row.typed;
    }
}

// Days 10, 11, 12 and 20 picked: two date conditions in day numbers without
// the field's offset; calendar selections other than days use their own
// operation.
TEST_F(SearchTest, DateSearchesByTable)
{
    struct Row {
        int kind;
        std::vector<int64_t> days;
        std::vector<Cond> want;
    };
    const int64_t o = 1073741823;
    const Row rows[] = {
        {PopupSearchKindDate, {10, 11, 12, 20}, {{9, 6, "", 10, 12}, {9, 6, "", 20, 20}}},
        {PopupSearchKindDateAnyYear, {10, 11, 12, 20}, {{9, 12, "", 10, 12}, {9, 12, "", 20, 20}}},
        {PopupSearchKindDate, {0}, {{9, 6, "", 0, 0}}},
        // 1999-12-31 and the two days before it: below 2000-01-01.
        {PopupSearchKindDate, {-3, -2, -1}, {{9, 6, "", -3, -1}}},
        {PopupSearchKindDate, {5, 7, 9}, {{9, 6, "", 5, 5}, {9, 6, "", 7, 7}, {9, 6, "", 9, 9}}},
    };
    for (const Row &row : rows) {
        auto days = makeRef<NSMutableIndexSet>();
        for (int64_t d : row.days)
            days->addIndex(NSUInteger(d + o));
        searcher->searchForObject(id(days), row.kind);
        EXPECT_EQ(conditionsOf(searcher->filterAlbum()), row.want) << row.kind << " first " << row.days[0];
    }
}

// Kinds 2 to 6 without an object take every rating; a rating takes its
// stars and up.
TEST_F(SearchTest, RatingAndEmptySearchesByTable)
{
    struct Row {
        int kind;
        id object;
        Cond want;
    };
    const Row rows[] = {
        {PopupSearchKindRating, id(NSNumber::numberWithInt(3)), {7, 5, "", 3, 5}},
        {PopupSearchKindRating, id(NSNumber::numberWithInt(5)), {7, 5, "", 5, 5}},
        {PopupSearchKindRating, nullptr, {7, 5, "", 0, 5}},
        {PopupSearchKindDate, nullptr, {7, 5, "", 0, 5}},
        {PopupSearchKindKeywordAll, nullptr, {7, 5, "", 0, 5}},
    };
    for (const Row &row : rows) {
        searcher->searchForObject(row.object, row.kind);
        EXPECT_EQ(conditionsOf(searcher->filterAlbum()), std::vector<Cond>{row.want}) << row.kind;
        EXPECT_EQ(searcher->searchState(), KRSearchStateShown);
    }
}

// Keywords the library knows become conditions (has: equal, lacks: not
// equal); unknown ones are skipped; "all" must match every one.
TEST_F(SearchTest, KeywordSearchesKeepKnownKeywordsAndTheirMatchRule)
{
    auto *keywords = dynamic_cast<AlbumKeywordManager *>(db->keywordMgr());
    ASSERT_NE(keywords, nullptr);
    KeywordMgr *mgr = keywords->manager();
    db->beginWriteTransaction();
    const Key sun = mgr->findOrAddKeywordByString("Sun"_ns)->key();
    db->endTransaction();
    struct Row {
        int kind;
        std::vector<std::pair<const char *, bool>> asked;
        std::vector<std::pair<int32_t, Key>> want;  // operation, keyword key
        bool matchAll;
    };
    const Row rows[] = {
        {PopupSearchKindKeywordAny, {{"Sun", true}, {"Nowhere", true}}, {{1, sun}}, false},
        {PopupSearchKindKeywordAll, {{"Sun", false}}, {{0, sun}}, true},
        {PopupSearchKindKeywordAll, {{"Nowhere", true}}, {}, true},
    };
    for (const Row &row : rows) {
        auto asked = NSMutableDictionary::dictionary();
        for (auto [name, has] : row.asked)
            asked->setObject(NSNumber::numberWithBool(has), NSString::stringWithUTF8String(name));
        searcher->searchForObject(id(asked), row.kind);
        FilterAlbum *album = searcher->filterAlbum();
        ASSERT_NE(album, nullptr);
        ASSERT_EQ(album->filterCount(), row.want.size()) << row.kind;
        for (size_t i = 0; i < row.want.size(); ++i) {
            Ref<Filter> f = album->filterAtIndex(i);
            EXPECT_EQ(f->type(), kFilterKeyword);
            EXPECT_EQ(f->operation(), row.want[i].first);
            EXPECT_EQ(f->keywordKeys(), std::vector<Key>{row.want[i].second});
        }
        EXPECT_EQ(album->matchAllFilters(), row.matchAll) << row.kind;
    }
}

// A second search searches the album the first one stands for; clearing
// shows that album again, once, and announces state 0; clearing with no
// search shown only announces.
TEST_F(SearchTest, SecondSearchKeepsTheSearchedAlbumAndClearingShowsItAgain)
{
    Album *beach = named("Beach");
    ASSERT_NE(beach, nullptr);
    doc->setCurrentAlbum(beach);
    searcher->searchForObject("sea"_ns, PopupSearchKindAll);
    FilterAlbum *album = searcher->filterAlbum();
    ASSERT_NE(album, nullptr);
    searcher->searchForObject("sand"_ns, PopupSearchKindAll);
    EXPECT_EQ(searcher->filterAlbum(), album) << "the search album is reused";
    EXPECT_EQ(album->representedAlbumObject(), beach);
    EXPECT_EQ(current(), album);

    c->clearSearch();
    EXPECT_EQ(current(), beach);
    EXPECT_EQ(searcher->searchState(), KRSearchStateNone);
    EXPECT_FALSE(c->isSearching());
    EXPECT_EQ(c->searchField()->searchKind(), PopupSearchKindAll) << "the field was reset";
    c->clearSearch();  // nothing shown: nothing done
    searcher->searchForObject(nullptr, PopupSearchKindPerson);
    EXPECT_EQ(current(), beach);
    EXPECT_EQ(states, (std::vector<Announced>{{1, 2, true}, {1, 2, true}, {1, 0, false}, {8, 0, false}}));
}

// The user picked another album while a search was shown: clearing leaves
// it shown.
TEST_F(SearchTest, ClearingAfterAnotherAlbumWasPickedKeepsThatAlbum)
{
    searcher->searchForObject("sea"_ns, PopupSearchKindAll);
    Album *garden = named("Garden");
    ASSERT_NE(garden, nullptr);
    doc->setCurrentAlbum(garden);
    searcher->searchForObject(nullptr, PopupSearchKindAll);
    EXPECT_EQ(current(), garden);
    EXPECT_EQ(searcher->searchState(), KRSearchStateNone);
}

// The search field is the searcher's: its action builds the search from the
// field's kind and object.
TEST_F(SearchTest, TheFieldsActionSearchesItsObject)
{
    PopupSearchField *field = c->searchField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->target(), static_cast<NSObject *>(searcher));
    EXPECT_EQ(field->action(), SEL("searchChanged:"));
    EXPECT_EQ(field->cancelAction(), SEL("searchCanceled:"));
    ASSERT_NE(c->searchFieldSpinner(), nullptr);
    field->_setSearchKind(PopupSearchKindRating, id(NSNumber::numberWithInt(4)), {NSNotFound, 0});
    field->sendAction(field->action(), field->target());
    EXPECT_EQ(conditionsOf(searcher->filterAlbum()), (std::vector<Cond>{{7, 5, "", 4, 5}}));
    EXPECT_EQ(current(), searcher->filterAlbum());
    // Any other sender does nothing.
    searcher->searchChanged(makeRef<NSObject>());
    EXPECT_EQ(states.size(), 1u);
}

// The window's text search command searches the sender's text.
TEST_F(SearchTest, SearchForTextSearchesTheSendersText)
{
    auto text = makeRef<NSTextField>(NSMakeRect(0, 0, 100, 20));
    text->setStringValue("dune"_ns);
    c->searchForText(id(text));
    EXPECT_EQ(conditionsOf(searcher->filterAlbum()),
              (std::vector<Cond>{{20, 6, "dune", 0, 0}, {1, 6, "dune", 0, 0}, {6, 6, "dune", 0, 0}}));
}

// The place picker's area under the place kind: both area conditions, all
// of them to hold, state 1 and no announcement; clearing from state 1 does
// nothing.
TEST_F(SearchTest, PlacePickerAreaBuildsRegionConditionsInStateOne)
{
    PlaceHost host;
    SearchHost::setShared(&host);
    c->searchField()->_setSearchKind(PopupSearchKindLocation, nullptr, {NSNotFound, 0});
    searcher->searchChanged(host.picker);
    FilterAlbum *album = searcher->filterAlbum();
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(album->filterCount(), 2u);
    EXPECT_EQ(album->filterAtIndex(0)->type(), kFilterRollLocation);
    EXPECT_EQ(album->filterAtIndex(1)->type(), kFilterRegion);
    EXPECT_EQ(album->filterAtIndex(1)->operation(), kFilterInRange);
    for (NSUInteger i = 0; i < 2; ++i) {
        const NSRect r = album->filterAtIndex(i)->rectArg();
        EXPECT_EQ(r.origin.x, 2.25);
        EXPECT_EQ(r.origin.y, 48.5);
        EXPECT_EQ(r.size.width, 0.5);
        EXPECT_EQ(r.size.height, 0.25);
    }
    EXPECT_TRUE(album->matchAllFilters());
    EXPECT_EQ(current(), album);
    EXPECT_EQ(searcher->searchState(), KRSearchStateBuilding);
    EXPECT_TRUE(states.empty());
    c->clearSearch();
    EXPECT_EQ(searcher->searchState(), KRSearchStateBuilding);
    EXPECT_EQ(current(), album);
    // Under another kind the picker is not listened to.
    searcher->searchForObject(nullptr, PopupSearchKindLocation);
    c->searchField()->_setSearchKind(PopupSearchKindAll, nullptr, {NSNotFound, 0});
    searcher->searchChanged(host.picker);
    EXPECT_EQ(searcher->searchState(), KRSearchStateNone);
}

// A proximity answer: a condition per result, a radius not above 0.1 (or no
// number) raised to 0.1, the rest handed on as they are.
TEST_F(SearchTest, ProximityResultsRadiusFloorByTable)
{
    struct Row {
        double radius;
        const char *want;
    };
    const Row rows[] = {
        {-1, "48.5,2.25,0.100000"},
        {0, "48.5,2.25,0.100000"},
        {0.1, "48.5,2.25,0.100000"},
        {0.5, "48.5,2.25,0.500000"},
        {12, "48.5,2.25,12.000000"},
        {std::numeric_limits<double>::quiet_NaN(), "48.5,2.25,0.100000"},
    };
    searcher->searchForObject("x"_ns, PopupSearchKindAll);
    auto results = NSMutableArray::array();
    for (const Row &row : rows) {
        auto entry = NSMutableDictionary::dictionary();
        entry->setObject(NSNumber::numberWithDouble(48.5), "latitude"_ns);
        entry->setObject(NSNumber::numberWithDouble(2.25), "longitude"_ns);
        entry->setObject(NSNumber::numberWithDouble(row.radius), "radius"_ns);
        results->addObject(entry);
    }
    auto info = NSDictionary::dictionaryWithObjectsAndKeys(id(results), "search results"_ns);
    auto note = NSNotification::notificationWithName("KRProximitySearchChanged"_ns, nullptr, info);
    searcher->_handleProximitySearch(note.get());
    FilterAlbum *album = searcher->filterAlbum();
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(album->filterCount(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        Ref<Filter> f = album->filterAtIndex(i);
        EXPECT_EQ(f->type(), kFilterLocation);
        EXPECT_EQ(f->operation(), kFilterNotInRange) << "the searcher's in-range flag is NO";
        EXPECT_EQ(textOf(*f), rows[i].want) << i;
    }
    EXPECT_EQ(searcher->searchState(), KRSearchStateShown);
    EXPECT_EQ(album->representedAlbumObject(), library);
    EXPECT_EQ(states.size(), 1u) << "the proximity search announces nothing";
}

}  // namespace

namespace {

using namespace archive_test;

// A person search without any completion still adds its people condition,
// over no face at all.
TEST_F(SearchTest, PersonSearchWithoutCompletionsHasAnEmptyPeopleCondition)
{
    searcher->searchForObject("Nobody, Noone"_ns, PopupSearchKindPerson);
    FilterAlbum *album = searcher->filterAlbum();
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(album->filterCount(), 1u);
    Ref<Filter> f = album->filterAtIndex(0);
    EXPECT_EQ(f->type(), kFilterPeople);
    EXPECT_EQ(f->operation(), kFilterEqual);
    auto *keys = kr_cast<KeyMgr>(f->queryValue().get());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->count(), 0u);
}

}  // namespace

namespace {

using namespace archive_test;

// The field's cancel button clears the search it shows: the searched album
// comes back, and a sender other than the field changes nothing.
TEST_F(SearchTest, TheFieldsCancelButtonClearsTheSearch)
{
    Album *garden = named("Garden");
    ASSERT_NE(garden, nullptr);
    doc->setCurrentAlbum(garden);
    PopupSearchField *field = c->searchField();
    ASSERT_NE(field, nullptr);
    field->_setSearchKind(PopupSearchKindRating, id(NSNumber::numberWithInt(2)), {NSNotFound, 0});
    field->sendAction(field->action(), field->target());
    ASSERT_EQ(current(), searcher->filterAlbum());
    searcher->searchCanceled(makeRef<NSObject>());
    EXPECT_EQ(searcher->searchState(), KRSearchStateShown);
    field->_cancelPressed(nullptr);
    EXPECT_EQ(current(), garden);
    EXPECT_EQ(searcher->searchState(), KRSearchStateNone);
    EXPECT_EQ(states, (std::vector<Announced>{{6, 2, true}, {1, 0, false}}));
}

// An undo step's saved window state with a search: the search comes back
// over the photo browser even when the saved mode is the one shown; without
// one the shown mode only gets its selection back.
TEST_F(SearchTest, ASavedStateWithASearchSearchesAgain)
{
    Album *beach = named("Beach");
    ASSERT_NE(beach, nullptr);
    doc->setCurrentAlbum(beach);
    c->switchToOrganizeView();
    ASSERT_NE(c->currentDisplay(), nullptr);
    auto state = NSMutableDictionary::dictionary();
    state->setObject(id(beach), "kAlbum"_ns);
    state->setObject(id(c->currentDisplay()), "kDisplayView"_ns);
    c->resetState(state);
    EXPECT_EQ(searcher->searchState(), KRSearchStateNone) << "no search saved";
    EXPECT_EQ(current(), beach);

    state->setObject(id("sea"_ns), "kDatastoreSearchString"_ns);
    state->setObject(id(NSNumber::numberWithInt(PopupSearchKindAll)), "kDatastoreSearchField"_ns);
    c->resetState(state);
    FilterAlbum *album = searcher->filterAlbum();
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(current(), album);
    EXPECT_EQ(album->representedAlbumObject(), beach);
    EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->organizeView()));
    const std::vector<Cond> want = {{20, 6, "sea", 0, 0}, {1, 6, "sea", 0, 0}, {6, 6, "sea", 0, 0}};
    EXPECT_EQ(conditionsOf(album), want);
    EXPECT_EQ(states, (std::vector<Announced>{{1, 2, true}}));
}

}  // namespace
