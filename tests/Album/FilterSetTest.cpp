// How a smart album combines its conditions: location, people and other
// groups under match all and match any.
#include "AlbumTestSupport.h"

#include "Album/FilterSet.h"

namespace {

// Person 1 is on photos 1 and 2, person 2 on photos 2 and 3.
class PeopleLibrary : public FilterLibrary {
public:
    std::optional<KeySet> photoKeysForFaceKeys(const Ref<KeyMgr> &faces) override {
        KeySet out;
        for (Key f : FilterKeysOf(faces)) {
            if (f == 1) out.insert({1, 2});
            if (f == 2) out.insert({2, 3});
        }
        return out;
    }
};

FilterPhotoValues photo(Key key, std::vector<Key> keywords) {
    FilterPhotoValues p;
    p.key = key;
    p.keywordKeys = std::move(keywords);
    p.hasFaceInsidePhoto = true;
    return p;
}

Ref<Filter> person(Key face) { return Filter::peopleFilterFaceKeys(true, KeyMgr::keyMgrWithKey(face)); }
Ref<Filter> keyword(Key key) {
    return Filter::keywordFilterWithOperation(1, NSArray::arrayWithObject(NSNumber::numberWithUnsignedInt(key)));
}

std::vector<Key> taken(const std::vector<Ref<Filter>> &filters, bool matchAll, const std::vector<FilterPhotoValues> &photos) {
    AlbumTestPinEnvironment();
    PeopleLibrary lib;
    FilterSet set(filters, matchAll);
    set.prepare(&lib);
    std::vector<Key> keys;
    for (const auto &p : photos)
        if (set.matches(p)) keys.push_back(p.key);
    return keys;
}

}  // namespace

TEST(FilterSetTest, GroupsCombineUnderMatchAllAndAny) {
    const std::vector<FilterPhotoValues> photos = {photo(1, {9}), photo(2, {}), photo(3, {9}), photo(4, {9})};
    // Match all, one person and one keyword: the keyword and the person.
    EXPECT_EQ(taken({person(1), keyword(9)}, true, photos), (std::vector<Key>{1}));
    // Match all, two persons only: both persons.
    EXPECT_EQ(taken({person(1), person(2)}, true, photos), (std::vector<Key>{2}));
    // Match all, two persons and a keyword: the keyword and any one of them.
    EXPECT_EQ(taken({person(1), person(2), keyword(9)}, true, photos), (std::vector<Key>{1, 3}));
    // Match any: any group's match.
    EXPECT_EQ(taken({person(2), keyword(9)}, false, photos), (std::vector<Key>{1, 2, 3, 4}));
    // Match any with a failing location condition and nothing else: nothing.
    EXPECT_EQ(taken({Filter::cityNameFilter("Nowhere"_ns)}, false, photos), (std::vector<Key>{}));
    // No condition at all.
    FilterSet none({nullptr}, true);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(FilterSet({keyword(9)}, true).isEmpty());
}

// The value groups a pass fills for its conditions, and that leaving out the
// keyword titles when they are not asked for takes the same photos.
TEST(FilterSetTest, ValueGroupsFollowWhatTheConditionsRead) {
    AlbumTestPinEnvironment();
    constexpr uint32_t keys = kFilterValuesKeywords | kFilterValuesTexts, places = kFilterValuesPlaceNames,
                       titles = kFilterValuesKeywordTitles, rating = kFilterValuesRating;
    struct Case {
        const char *what;
        std::vector<Ref<Filter>> filters;
        bool prepared;
        uint32_t groups;
    };
    const Case cases[] = {
        {"every word of one", {Filter::userTextFilter("sea"_ns, true)}, true, keys | places},
        {"every word of two", {Filter::userTextFilter("sea shell"_ns, true)}, true, keys | places | titles},
        {"one word among blanks", {Filter::userTextFilter("  sea  "_ns, true)}, true, keys | places},
        {"the whole text", {Filter::textFilter(kFilterAnyText, kFilterInRange, "sea shell"_ns, false)}, true,
         keys | places},
        {"every word, before preparing", {Filter::userTextFilter("sea"_ns, true)}, false, keys | places | titles},
        {"a keyword", {keyword(9)}, true, kFilterValuesKeywords},
        {"a rating", {Filter::rankingFilterWithOperation(kFilterEqual, 3, 3)}, true, rating},
        {"a rating and two words", {Filter::rankingFilterWithOperation(kFilterEqual, 3, 3),
                                     Filter::userTextFilter("sea shell"_ns, true)},
         true, rating | keys | places | titles},
    };
    auto values = [](Key key, const char *title, std::vector<Key> keywords, std::vector<const char *> names) {
        FilterPhotoValues p = photo(key, std::move(keywords));
        p.title = NSString::stringWithUTF8String(title);
        p.rating = 3;
        for (const char *n : names) p.keywordTitles.push_back(NSString::stringWithUTF8String(n));
        return p;
    };
    // Photo 1 has "sea" in its title and "Shell" only as a keyword title.
    const std::vector<FilterPhotoValues> photos = {values(1, "sea", {9}, {"Shell"}), values(2, "sea", {}, {}),
                                                   values(3, "shell", {9}, {"Sea"}), values(4, "", {}, {})};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PeopleLibrary lib;
        FilterSet set(c.filters, true);
        if (c.prepared) set.prepare(&lib);
        EXPECT_EQ(set.valueGroups(), c.groups);
        if (!c.prepared || (c.groups & titles)) continue;
        std::vector<Key> full, trimmed;
        for (FilterPhotoValues p : photos) {
            if (set.matches(p)) full.push_back(p.key);
            p.keywordTitles.clear();
            if (set.matches(p)) trimmed.push_back(p.key);
        }
        EXPECT_EQ(full, trimmed);
    }
    // Two words: the second found in a keyword title takes photo 1; photo 3
    // has "shell" in its title, and "sea" is found in no field or keyword key.
    EXPECT_EQ(taken({Filter::userTextFilter("sea shell"_ns, true)}, true, photos), (std::vector<Key>{1}));
}
