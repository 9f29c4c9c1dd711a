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
