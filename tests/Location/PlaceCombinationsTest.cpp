// The Places count: distinct place combinations per library.
#include "Location/PlaceCombinations.h"

#include "LocationTestSupport.h"

#include <gtest/gtest.h>

namespace {

class Combinations : public places_test::EventLibrary<> {
protected:
    void SetUp() override {
        EventLibrary::SetUp();
        store->beginWriteTransaction();
        places_test::addPlaceRecords(store->sqDB(), 1, 10);
        store->endTransaction();
    }
    KRPhotoInfo *photo(uint32_t key, uint32_t country, uint32_t county, bool hidden = false) {
        store->beginWriteTransaction();
        KRPhotoInfo *p = addPhoto(key, 48, 7);
        SqPhotoInfoSetIsVisible(p->record(), true);
        SqPhotoInfoSetIsUserHidden(p->record(), hidden);
        SqPhotoInfoSetCountry(p->record(), country);
        SqPhotoInfoSetCounty(p->record(), county);
        store->endTransaction();
        return p;
    }
    PlaceCombinations counts;
};

TEST_F(Combinations, PhotosDifferingOnlyByCountyCountTwice) {
    photo(1, 1, 2);
    photo(2, 1, 3);
    photo(3, 1, 3);
    photo(4, 0, 0);  // no place: not a combination
    EXPECT_EQ(counts.count(store.get(), 1), 2u);
    EXPECT_EQ(PlaceCombinations::countCombinations(store.get(), true), 2u);
}

TEST_F(Combinations, HiddenPhotosByMode) {
    photo(1, 1, 2);
    photo(2, 1, 4, true);
    EXPECT_EQ(counts.count(store.get(), 1), 2u);
    EXPECT_EQ(counts.count(store.get(), 2), 1u);
    EXPECT_EQ(counts.count(store.get(), 0), 1u);  // "ShowUserHidden" is off
}

TEST_F(Combinations, KeptUntilInvalidated) {
    photo(1, 1, 2);
    EXPECT_EQ(counts.count(store.get(), 1), 1u);
    photo(2, 5, 6);
    EXPECT_EQ(counts.count(store.get(), 1), 1u);
    counts.invalidate(store.get());
    EXPECT_EQ(counts.count(store.get(), 1), 2u);
}

// A second library counts its own places, not the first one's count.
TEST_F(Combinations, EachLibraryCountsItsOwn) {
    photo(1, 1, 2);
    photo(2, 1, 3);
    EXPECT_EQ(counts.count(store.get(), 1), 2u);
    std::string otherRoot = fixtures::makeTempFolder("krplaces2");
    {
        auto other = makeRef<fixtures::FakeLibraryStore>(otherRoot);
        ASSERT_TRUE(other->opened());
        EXPECT_EQ(counts.count(other.get(), 1), 0u);
        counts.invalidate(other.get());
    }
    fixtures::removeTree(otherRoot);
    EXPECT_EQ(counts.count(store.get(), 1), 2u);
}

}  // namespace
