// The container grid's date range of a photo list or a cell, over photos
// of a converted library dated in June 2007 (medium dates as the platform
// writes them, e.g. "Jun 1, 2007").
#include "tests/Browser/EventOpsSupport.h"

#include "Browser/events/KRContainerGridView.h"

using namespace evops;

class GridDateRangeTest : public EventOpsTest {
protected:
    void SetUp() override {
        open(6);
        if (HasFatalFailure()) return;
        // Photos 1 and 2 on June 1, 3 on June 2, 4 to 6 on June 30.
        const int days[] = {1, 1, 2, 30, 30, 30};
        for (Key k = 1; k <= 6; ++k) date(k, days[k - 1], 8.0 + double(k));
    }
    std::string range(const std::vector<Key> &keys, bool earlyOnly) {
        KRPhotoList *list = newListOf(keys);
        Ref<NSString> s = container->dateRangeStringForPhotos(list, earlyOnly, false);
        KRPhotoListDelete(list);
        return s ? s->UTF8String() : "(nil)";
    }
    Ref<KRContainerGridView> container = makeRef<KRContainerGridView>();
};

TEST_F(GridDateRangeTest, OneDayTheEarliestElseBothEnds) {
    EXPECT_EQ(range({1, 2}, false), "Jun 1, 2007");
    EXPECT_EQ(range({2, 3}, false), "Jun 1, 2007 - Jun 2, 2007");
    EXPECT_EQ(range({6, 1, 4}, false), "Jun 1, 2007 - Jun 30, 2007");
    EXPECT_EQ(range({3, 6}, true), "Jun 2, 2007");
    EXPECT_EQ(range({}, false), "(nil)");
    // A cell's photos give the same.
    CellData cell;
    cell.photos.reset(newListOf({3, 5}));
    Ref<NSString> s = container->dateRangeStringForCell(&cell, false, false);
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string(s->UTF8String()), "Jun 2, 2007 - Jun 30, 2007");
    EXPECT_FALSE(container->dateRangeStringForCell(nullptr, false, false));
}
