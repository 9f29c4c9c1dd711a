// The source list's section headers: their fixed series, heights, hiding
// while empty and asking to be opened when albums appear.
#include "SourceListTestSupport.h"

#include "Album/AlbumKinds.h"

using sltest::SourceListTest;

namespace {

struct Service {
    const char *label, *key;
};

Ref<AVSections> defaultSections(std::vector<AVPublishingService> services = {}) {
    AlbumTestPinEnvironment();
    auto sections = makeRef<AVSections>();
    sections->addDefaultSections(services);
    return sections;
}

}  // namespace

TEST(SourceListSections, FixedSeriesWithPublishingSectionsBetweenAlbumsAndProducts) {
    Ref<AVSections> sections =
        defaultSections({{"Service One"_ns, "one"_ns}, {"Service Two"_ns, "two"_ns}});
    struct Expected {
        int number;
        uint64_t group;
        bool collapsible;
        const char *subgroup;
    } expected[] = {
        {1, (1ull << 0) | (1ull << 24) | (1ull << 25) | (1ull << 26), false, nullptr},
        {2, (1ull << 1) | (1ull << 2) | (1ull << 9) | (1ull << 10) | (1ull << 16) | (1ull << 17) | (1ull << 18) |
                (1ull << 19) | (1ull << 22),
         true, nullptr},
        {3, (1ull << 3) | (1ull << 4) | (1ull << 7), true, nullptr},
        {4, 1ull << 8, true, nullptr},
        {5, (1ull << 5) | (1ull << 6), true, nullptr},
        {6, (1ull << 11) | (1ull << 12) | (1ull << 13) | (1ull << 23), true, nullptr},
        {10, 1ull << 20, true, "one"},
        {11, 1ull << 20, true, "two"},
        {100, 1ull << 14, true, nullptr},
        {101, 1ull << 15, true, nullptr},
    };
    ASSERT_EQ(sections->sections().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        AVSection *s = sections->sections()[i].get();
        EXPECT_EQ(s->sectionNumber(), expected[i].number) << i;
        EXPECT_EQ(s->group(), expected[i].group) << i;
        EXPECT_EQ(s->canCollapse(), expected[i].collapsible) << i;
        if (expected[i].subgroup) EXPECT_EQ(s->subgroup()->UTF8String(), std::string(expected[i].subgroup)) << i;
        else EXPECT_FALSE(s->subgroup());
    }
    EXPECT_EQ(sections->sections()[6]->name()->UTF8String(), std::string("Service One")) << "a service's label, unchanged";
    EXPECT_EQ(sections->sections()[0]->preferenceKey()->UTF8String(), std::string("section open 1"));
    // A hidden section is found too; bit 20 without a subgroup finds the first service's.
    EXPECT_EQ(sections->sectionForGroup(1ull << 20, nullptr), sections->sections()[6].get());
    EXPECT_EQ(sections->sectionForGroup(1ull << 20, "two"_ns), sections->sections()[7].get());
    EXPECT_EQ(sections->sectionForGroup(1ull << 15, nullptr), sections->sections()[9].get());
}

TEST(SourceListSections, HeaderHeightsFollowTheBaseHeight) {
    struct Case {
        float base, first, later;
    } cases[] = {{24, 20, 30}, {20, 15, 25}, {22, 15, 25}};
    for (const Case &c : cases) {
        Ref<AVSections> sections = defaultSections();
        sections->setDefaultRowHeight(c.base);
        sections->updateSections();
        EXPECT_EQ(sections->sections()[0]->rowHeight(), c.first) << c.base;
        for (size_t i = 1; i < sections->sections().size(); ++i)
            EXPECT_EQ(sections->sections()[i]->rowHeight(), c.later) << c.base << " section " << i;
    }
}

TEST(SourceListSections, EveryHeaderHasItsText) {
    Ref<AVSections> sections = defaultSections();
    for (const Ref<AVSection> &s : sections->sections())
        EXPECT_FALSE(s->name()->UTF8String().empty()) << s->sectionNumber();
    EXPECT_EQ(sections->sections()[0]->name()->UTF8String(), std::string("LIBRARY"));
}

// The sample library has no slideshows: their section is hidden until the
// first one comes, and hides again when it goes.
TEST_F(SourceListTest, EmptySectionsHideAndAFirstAlbumShowsAndOpensItsSection) {
    auto shown = [&] {
        std::vector<int> numbers;
        for (const Ref<AVSection> &s : controller->sections()->visibleSections()) numbers.push_back(s->sectionNumber());
        return numbers;
    };
    std::vector<int> before = shown();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front(), 1);
    EXPECT_EQ(std::count(before.begin(), before.end(), 101), 0) << "no slideshows yet";
    EXPECT_EQ(std::count(before.begin(), before.end(), 100), 0) << "nor keepsakes";

    Album *album = controller->createNewAlbumInDB(db, "Show"_ns, -1, false, false, SlideshowAlbum::classObject());
    ASSERT_TRUE(album);
    ASSERT_TRUE(album->isInGroup(kSlideshowGroup));
    controller->sections()->updateAutoHide(false);
    std::vector<int> after = shown();
    EXPECT_EQ(std::count(after.begin(), after.end(), 101), 1);
    view->rebuild();
    drain();
    NSInteger row = view->rowForItem(id(album));
    EXPECT_GE(row, 0) << "the new album's section was opened";
    AVSection *slideshows = controller->sections()->sectionForGroup(kSlideshowGroup, nullptr);
    EXPECT_TRUE(view->isItemExpanded(id(slideshows)));

    controller->removeAlbum(album, false);
    controller->sections()->updateAutoHide(false);
    std::vector<int> gone = shown();
    EXPECT_EQ(std::count(gone.begin(), gone.end(), 101), 0) << "the emptied section hides again";
}

TEST_F(SourceListTest, TheLibrarySectionCannotCloseAndHasNoTriangle) {
    AVSection *library = controller->sections()->childAtIndex(0);
    ASSERT_TRUE(library);
    NSInteger row = view->rowForItem(id(library));
    ASSERT_EQ(row, 0);
    EXPECT_EQ(view->frameOfOutlineCellAtRow(row).size.width, 0);
}
