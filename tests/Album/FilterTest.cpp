// Smart-album conditions: the stored dictionary and archive forms, the
// builders' rules, and matching against photo values.
#include "AlbumTestSupport.h"

#include "Album/Filter.h"
#include "Album/KeywordMgr.h"
#include "Utils/PhotoDate.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>
#include <functional>

namespace {

// Writes a hand-made condition dictionary under the class name "Filter".
class HandFilter : public NSObject {
    KR_DECLARE_CLASS(HandFilter, NSObject)
public:
    HandFilter() = default;
    void encodeWithCoder(NSCoder &coder) const override { coder.encodeObject(dict); }
    Ref<NSMutableDictionary> dict;
};
KR_DEFINE_CLASS(HandFilter, NSObject)
KR_CODING_CLASS(HandFilter, 1)

Ref<NSData> handArchive(const std::vector<Ref<NSMutableDictionary>> &dicts) {
    auto array = NSMutableArray::array();
    for (const auto &d : dicts) {
        auto f = makeRef<HandFilter>();
        f->dict = d;
        array->addObject(f);
    }
    Ref<NSArchiver> archiver(new NSArchiver());
    archiver->encodeClassName("HandFilter", "Filter");
    archiver->encodeRootObject(array);
    return archiver->archiverData();
}

Ref<Filter> fromDictionary(const Ref<NSDictionary> &d) {
    auto f = makeRef<Filter>();
    f->initWithDictionary(d);
    return f;
}

class FilterTest : public ::testing::Test {
protected:
    void SetUp() override { AlbumTestPinEnvironment(); }
};

}  // namespace

TEST_F(FilterTest, DictionaryFormReadsOldDatesAndKeepsStoredArguments) {
    // Old date form: seconds since 2001-01-01 GMT become PhotoDates in the
    // system zone (Paris, one hour ahead in winter): 2001-01-01 00:00 GMT is
    // day 366 plus one hour.
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithInt(1), "Operation"_ns);
    d->setObject(NSNumber::numberWithDouble(0), "DoubleArg1"_ns);
    d->setObject(NSNumber::numberWithDouble(86400), "DoubleArg2"_ns);
    auto f = fromDictionary(d);
    EXPECT_EQ(f->type(), 9);
    EXPECT_NEAR(f->doubleArg1(), 366 + 1.0 / 24, 1e-9);
    EXPECT_NEAR(f->doubleArg2(), 367 + 1.0 / 24, 1e-9);

    // Keys of 2^31 and more are written as negative longs and read back unsigned.
    auto k = Filter::albumFilterKey(8, 1, 4294967295u);
    auto out = NSMutableDictionary::dictionary();
    k->encodeWithDictionary(out);
    EXPECT_EQ(kr_cast<NSNumber>(out->objectForKey("KeyArg1"_ns))->longValue(), -1);
    EXPECT_STREQ(kr_cast<NSNumber>(out->objectForKey("KeyArg1"_ns))->objCType(), "l");
    EXPECT_EQ(fromDictionary(out)->keyArg1(), 4294967295u);
    // Zero rectangle and no query text: no entries.
    EXPECT_FALSE(out->objectForKey("RectArg1"_ns));
    EXPECT_FALSE(out->objectForKey("Query"_ns));

    // The second string, third double and second key are not stored.
    auto city = Filter::cityNameFilterStateName("Paris"_ns, "Texas"_ns);
    city->setDoubleArg3(5);
    auto cityOut = NSMutableDictionary::dictionary();
    city->encodeWithDictionary(cityOut);
    auto back = fromDictionary(cityOut);
    EXPECT_TRUE(back->stringArg()->isEqualToString("Paris"_ns));
    EXPECT_FALSE(back->stringArg2());
    EXPECT_EQ(back->doubleArg3(), 0);
    EXPECT_EQ(back->intArg1(), 5);

    // Values of the wrong kind count as absent.
    auto wrong = NSMutableDictionary::dictionary();
    wrong->setObject("9"_ns, "Type"_ns);
    wrong->setObject(NSNumber::numberWithInt(3), "StringArg1"_ns);
    wrong->setObject("x"_ns, "UserInfo"_ns);
    auto w = fromDictionary(wrong);
    EXPECT_EQ(w->type(), 9);  // absent type reads as the old date form
    EXPECT_FALSE(w->stringArg());
    EXPECT_FALSE(w->userInfo());
}

TEST_F(FilterTest, StoredConditionListReencodesByteIdentically) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithInt(7), "Type"_ns);
    d->setObject(NSNumber::numberWithInt(6), "Operation"_ns);
    d->setObject(NSNumber::numberWithDouble(1.5), "DoubleArg1"_ns);
    d->setObject(NSNumber::numberWithDouble(0), "DoubleArg2"_ns);
    d->setObject(NSNumber::numberWithLong(100), "LongArg1"_ns);
    d->setObject(NSNumber::numberWithLong(0), "LongArg2"_ns);
    d->setObject(NSNumber::numberWithLong(-1), "KeyArg1"_ns);
    d->setObject(NSNumber::numberWithInt(2), "IntArg1"_ns);
    d->setObject(NSNumber::numberWithInt(4), "IntArg2"_ns);
    d->setObject("Nikon"_ns, "StringArg1"_ns);
    d->setObject("{{170, -10}, {-170, 10}}"_ns, "RectArg1"_ns);
    d->setObject("q"_ns, "Query"_ns);
    d->setObject(NSDictionary::dictionaryWithObject("text"_ns, "QueryValue"_ns), "UserInfo"_ns);
    Ref<NSData> hand = handArchive({d});
    Ref<NSArray> filters = FilterArrayFromData(hand);
    ASSERT_TRUE(filters);
    ASSERT_EQ(filters->count(), 1u);
    EXPECT_TRUE(FilterArrayData(filters)->isEqual(hand));
    auto f = kr_cast<Filter>(filters->objectAtIndex(0));
    EXPECT_EQ(f->rectArg().origin.x, 170);
    EXPECT_EQ(f->rectArg().size.width, -170);
    EXPECT_STREQ(f->queryString(), "q");
}

TEST_F(FilterTest, DamagedConditionListsGiveNoConditions) {
    Ref<NSData> good = FilterArrayData(NSArray::arrayWithObject(Filter::rankingFilterWithOperation(6, 4, 2)));
    for (NSUInteger cut : {NSUInteger(1), good->length() / 2, good->length() - 1}) {
        auto truncated = NSData::dataWithBytes(good->bytes(), cut);
        EXPECT_FALSE(FilterArrayFromData(truncated)) << cut;
    }
    EXPECT_FALSE(FilterArrayFromData(nullptr));
    EXPECT_FALSE(FilterArrayFromData(NSArchiver::archivedDataWithRootObject("not an array"_ns)));
    auto mixed = FilterArrayFromData(
        NSArchiver::archivedDataWithRootObject(NSArray::arrayWithObjects("x"_ns, Filter::peopleFilter(true))));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->count(), 1u);
}

TEST_F(FilterTest, BuildersFollowTheirRules) {
    EXPECT_FALSE(Filter::keywordFilterWithOperation(6, NSArray::array()));
    EXPECT_FALSE(Filter::keywordCategoryFilterWithOperation(1, 5));
    EXPECT_FALSE(Filter::textFilter(20, 1, "x"_ns, true));
    EXPECT_EQ(Filter::textFilter(7, 6, "x"_ns, true)->type(), 2);
    auto r = Filter::rankingFilterWithOperation(6, 4, 2);
    EXPECT_EQ(r->intArg1(), 2);
    EXPECT_EQ(r->intArg2(), 4);
    auto r2 = Filter::rankingFilterWithOperation(2, 4, 2);
    EXPECT_EQ(r2->intArg1(), 4);
    EXPECT_EQ(r2->intArg2(), 2);
    EXPECT_TRUE(Filter::initWithType(28, 17)->typeLabel()->isEqualToString("Unknown"_ns));
    EXPECT_TRUE(Filter::initWithType(28, 17)->operationLabel()->isEqualToString("Unknown"_ns));
    EXPECT_TRUE(Filter::initWithType(12, 12)->operationLabel()->isEqualToString("In Range 2004"_ns));
    auto a = Filter::albumFilter(8, 6, "Trip"_ns);
    auto copy = Filter::copyFilter(a);
    a = nullptr;
    EXPECT_STREQ(copy->queryString(), "Trip");
}

// ---- Matching ----------------------------------------------------------------------------------

namespace {

struct MatchCase {
    const char *what;
    std::function<Ref<Filter>()> make;
    std::function<void(FilterPhotoValues &)> photo;
    bool expected;
};

FilterPhotoValues dated(double date) {
    FilterPhotoValues p;
    p.date = date;
    return p;
}

class KeywordLibrary : public FilterLibrary {
public:
    KeywordLibrary() : mgr(KeywordMgr::initWithDB(nullptr)) {
        for (const char *t : {"red", "blue", "cat", "Paris"}) mgr->findOrAddKeywordByString(ns(t));
    }
    KeywordMgr *keywordMgr() override { return mgr.get(); }
    Key keyOf(const char *title) { return mgr->keywordAtIndex(mgr->findKeywordByString(ns(title)))->key(); }
    Ref<KeywordMgr> mgr;
};

}  // namespace

TEST_F(FilterTest, MatchTable) {
    const double day = PhotoDateFromYearMonthDay(2004, 3, 15);
    const double now = PhotoDateNow();
    const NSRect acrossDateLine = NSMakeRect(170, -10, -170, 10);
    auto ud = [](const char *s) { return NSDictionary::dictionaryWithObject(ns(s), "QueryValue"_ns); };
    auto withInfo = [](Ref<Filter> f, Ref<NSDictionary> info) { f->setUserInfo(info); return f; };
    const MatchCase cases[] = {
        {"in last 2 weeks: 13 days ago", [] { return Filter::dateFilterValue(9, 8, 2, 7); },
         [&](auto &p) { p = dated(now - 13); }, true},
        {"in last 2 weeks: 15 days ago", [] { return Filter::dateFilterValue(9, 8, 2, 7); },
         [&](auto &p) { p = dated(now - 15); }, false},
        {"equal day: midnight", [&] { return Filter::dateFilterWithOperation(1, day + 0.5, 0); },
         [&](auto &p) { p = dated(day); }, true},
        {"equal day: 23:59:58", [&] { return Filter::dateFilterWithOperation(1, day, 0); },
         [&](auto &p) { p = dated(day + PhotoDateTimeOfDay(23, 59, 58)); }, true},
        {"equal day: next midnight", [&] { return Filter::dateFilterWithOperation(1, day, 0); },
         [&](auto &p) { p = dated(day + 1); }, false},
        {"in range 2004: March matches 1990",
         [] { return Filter::dateFilterWithOperation(12, PhotoDateFromYearMonthDay(2004, 3, 1), PhotoDateFromYearMonthDay(2004, 3, 31)); },
         [](auto &p) { p = dated(PhotoDateFromYearMonthDay(1990, 3, 15) + 0.5); }, true},
        {"in range 2004: reversed days put in order",
         [] { return Filter::dateFilterWithOperation(12, PhotoDateFromYearMonthDay(2004, 12, 20), PhotoDateFromYearMonthDay(2004, 1, 5)); },
         [](auto &p) { p = dated(PhotoDateFromYearMonthDay(1990, 6, 1)); }, true},
        {"in range 2004: outside the ordered window",
         [] { return Filter::dateFilterWithOperation(12, PhotoDateFromYearMonthDay(2004, 12, 20), PhotoDateFromYearMonthDay(2004, 1, 5)); },
         [](auto &p) { p = dated(PhotoDateFromYearMonthDay(1990, 12, 25)); }, false},
        {"aperture 5.6 = 5.58", [] { return Filter::exifApertureFilterWithOperation(1, 5.6, 0); },
         [](auto &p) { p.fNumber = 5.58; }, true},
        {"aperture 5.6 = 5.64", [] { return Filter::exifApertureFilterWithOperation(1, 5.6, 0); },
         [](auto &p) { p.fNumber = 5.64; }, true},
        {"aperture 5.6 != 5.66", [] { return Filter::exifApertureFilterWithOperation(1, 5.6, 0); },
         [](auto &p) { p.fNumber = 5.66; }, false},
        {"shutter 0.004 ~ 0.00400007", [] { return Filter::exifShutterFilterWithOperation(1, 0.004f, 0); },
         [](auto &p) { p.exposureTime = 0.00400007; }, true},
        {"shutter 0.004 !~ 0.0040002", [] { return Filter::exifShutterFilterWithOperation(1, 0.004f, 0); },
         [](auto &p) { p.exposureTime = 0.0040002; }, false},
        {"ISO 0 never less than", [] { return Filter::exifISOFilterWithOperation(2, 400, 0); },
         [](auto &p) { p.iso = 0; }, false},
        {"ISO 0 never in range", [] { return Filter::exifISOFilterWithOperation(6, 100, 800); },
         [](auto &p) { p.iso = 0; }, false},
        {"ISO 0 always not in range", [] { return Filter::exifISOFilterWithOperation(7, 100, 800); },
         [](auto &p) { p.iso = 0; }, true},
        {"region across 180: 179", [&] { return Filter::gpsRegionFilter(acrossDateLine, true); },
         [](auto &p) { p.latitude = 0; p.longitude = 179; }, true},
        {"region across 180: -179", [&] { return Filter::gpsRegionFilter(acrossDateLine, true); },
         [](auto &p) { p.latitude = 0; p.longitude = -179; }, true},
        {"region across 180: 0", [&] { return Filter::gpsRegionFilter(acrossDateLine, true); },
         [](auto &p) { p.latitude = 0; p.longitude = 0; }, false},
        {"location: fewer than three numbers", [] { return Filter::gpsProximityFilter("1,2"_ns, false, false); },
         [](auto &p) { p.latitude = 50; p.longitude = 50; }, false},
        {"location: event position and radius",
         [] { return Filter::gpsProximityFilter("48.8566,2.3522,10"_ns, false, false); },
         [](auto &p) { p.eventLatitude = 48.8566; p.eventLongitude = 2.3522 + 0.2; p.eventRadius = 10; }, false},
        {"location: event position, nearby", [] { return Filter::gpsProximityFilter("48.8566,2.3522,10"_ns, false, true); },
         [](auto &p) { p.eventLatitude = 48.8566; p.eventLongitude = 2.3522 + 0.2; }, true},
        {"rating in last: rated", [] { return Filter::rankingFilterWithOperation(8, 0, 0); },
         [](auto &p) { p.rating = 2; }, true},
        {"rating not in last: unrated", [] { return Filter::rankingFilterWithOperation(9, 0, 0); },
         [](auto &p) { p.rating = 0; }, true},
        {"title in word mode matches nothing",
         [&] { return withInfo(Filter::initWithType(2, 6), NSDictionary::dictionaryWithObjectsAndKeys("a"_ns, "QueryValue"_ns, NSNumber::numberWithBool(false), "FiltQueryMatchAll"_ns)); },
         [](auto &p) { p.title = "a"_ns; }, false},
        {"title contains, composed and decomposed alike", [&] { return withInfo(Filter::initWithType(2, 6), ud("\u00C9T\u00C9")); },
         [](auto &p) { p.title = ns("un e\u0301te\u0301"); }, true},
        {"title ends with", [&] { return withInfo(Filter::initWithType(2, 8), ud("JPG")); },
         [](auto &p) { p.title = "img.jpg"_ns; }, true},
        {"title begins with, shorter photo text", [&] { return withInfo(Filter::initWithType(2, 9), ud("longer")); },
         [](auto &p) { p.title = "lo"_ns; }, false},
        {"camera model exact", [] { return Filter::exifCameraModelFilterWithOperation(1, "Nikon"_ns); },
         [](auto &p) { p.cameraModel = "nikon"_ns; }, false},
        {"flagged without an album", [] { return Filter::photoAttributeFilterWithOperation(1, 4); },
         [](auto &) {}, false},
        {"position attribute", [] { return Filter::photoAttributeFilterWithOperation(1, 5); },
         [](auto &p) { p.latitude = 10; }, true},
        {"last import uses the original event", [] { return Filter::rollFilter(16, 1, 7); },
         [](auto &p) { p.eventKey = 8; p.originalEventKey = 7; }, true},
        {"city and country", [] { return Filter::cityNameFilterCountryName("Paris"_ns, "France"_ns); },
         [](auto &p) { p.placeNames[kPlaceCity] = "Paris"_ns; p.placeNames[kPlaceCountry] = "France"_ns; }, true},
    };
    for (const auto &c : cases) {
        Ref<Filter> f = c.make();
        ASSERT_TRUE(f) << c.what;
        f->initializeFilter();
        FilterPhotoValues p;
        c.photo(p);
        EXPECT_EQ(f->matches(p), c.expected) << c.what;
    }
}

TEST_F(FilterTest, KeywordAndAnyTextConditions) {
    KeywordLibrary lib;
    auto prepared = [&](Ref<Filter> f) {
        f->setAlbumMgr(&lib);
        f->initializeFilter();
        return f;
    };
    auto photo = [&](std::vector<const char *> titles) {
        FilterPhotoValues p;
        for (const char *t : titles) {
            p.keywordKeys.push_back(lib.keyOf(t));
            p.keywordTitles.push_back(ns(t));
        }
        return p;
    };
    auto info = [](const char *q) { return NSDictionary::dictionaryWithObject(ns(q), "QueryValue"_ns); };
    auto kw = [&](int op, const char *q) {
        auto f = Filter::initWithType(5, op);
        f->setUserInfo(info(q));
        return prepared(f);
    };
    // Empty text: "Equal" finds photos without keywords, "Not Equal" those with some.
    EXPECT_TRUE(kw(1, "")->matches(photo({})));
    EXPECT_FALSE(kw(1, "")->matches(photo({"red"})));
    EXPECT_TRUE(kw(0, "")->matches(photo({"red"})));
    EXPECT_FALSE(kw(0, "")->matches(photo({})));
    // Does not contain "a": red and blue pass, cat does not.
    EXPECT_TRUE(kw(7, "a")->matches(photo({"red", "blue"})));
    EXPECT_FALSE(kw(7, "a")->matches(photo({"cat"})));
    // "Equal" remembers the key its text found.
    auto eq = kw(1, "CAT");
    EXPECT_EQ(eq->keyArg1(), lib.keyOf("cat"));
    EXPECT_TRUE(eq->matches(photo({"cat"})));

    // Word mode: the first word may come from a keyword, the second from a field.
    auto words = Filter::userTextFilter("paris 2008"_ns, true);
    prepared(words);
    auto p = photo({"Paris"});
    EXPECT_FALSE(words->matches(p));
    p.comments = "trip of 2008"_ns;
    EXPECT_TRUE(words->matches(p));
}
