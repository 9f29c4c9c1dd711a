// The project's page list: clamped access, moving pages, inside pages, the
// scrap page, user-customized pages and the lookups.
#include "BookElementFakes.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSNotification.h"

#include <gtest/gtest.h>

namespace {

struct Project {
    Ref<KRBook> book = KRBook::init();
    std::vector<KRPage *> made;  // in the order made
    Project(int code, int count) {
        book->setProductTypeCode(code);
        for (int i = 0; i < count; ++i) {
            auto page = KRPage::initWithBook(book.get(), {});
            page->setPageDesign(NSString::stringWithFormat("Page-%d"_ns, i));
            made.push_back(page.get());
            book->addPage(page);
        }
    }
    // The made numbers of the pages in list order.
    std::vector<int> order() const {
        std::vector<int> out;
        for (const auto &p : book->pages())
            out.push_back(static_cast<int>(std::find(made.begin(), made.end(), p.get()) - made.begin()));
        return out;
    }
};

TEST(BookPages, PageAtIndexIsClamped) {
    Project p(7, 10);
    struct Case {
        long index;
        int page;
    } cases[] = {{-3, 0}, {0, 0}, {4, 4}, {9, 9}, {10, 9}, {99, 9}};
    for (const auto &c : cases) EXPECT_EQ(p.book->pageAtIndex(c.index), p.made[c.page]) << c.index;
    EXPECT_EQ(KRBook::init()->pageAtIndex(0), nullptr);
    EXPECT_EQ(p.book->indexOfPage(KRPage::initWithBook(nullptr, {}).get()), -1);
}

TEST(BookPages, MovingPagesInATenPageList) {
    struct Case {
        long from, to;
        long at;  // where the moved page ends up; -1: nothing moves
    } cases[] = {{2, 5, 4}, {5, 2, 2}, {2, 99, 9}, {3, -7, 0}, {10, 0, -1}, {-1, 3, -1}};
    for (const auto &c : cases) {
        Project p(7, 10);
        int observed = 0;
        auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
            "BookPageOrderChanged"_ns, p.book.get(), [&](NSNotification *) { ++observed; });
        p.book->movePageFromIndex(c.from, c.to);
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        if (c.at < 0) {
            EXPECT_EQ(p.order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << c.from;
            continue;
        }
        EXPECT_EQ(p.book->indexOfPage(p.made[c.from]), c.at) << c.from << " -> " << c.to;
        EXPECT_EQ(p.book->pageCount(), 10u);
        EXPECT_EQ(observed, 1);
    }
}

TEST(BookPages, MovingTheTrailingBlankMakesItAnOrdinaryBlank) {
    Project p(7, 4);
    p.made[3]->setPageDesign("KRSpecialPage-Blank"_ns);
    p.book->movePageFromIndex(3, 1);
    EXPECT_EQ(p.made[3]->pageDesign()->UTF8String(), "Page-Blank");
    EXPECT_EQ(p.book->indexOfPage(p.made[3]), 1);
}

TEST(BookPages, InsidePagesOfAHardcoverBook) {
    Project p(6, 24);
    EXPECT_EQ(p.book->firstInsidePage(), p.made[2]);
    EXPECT_EQ(p.book->lastInsidePage(), p.made[21]);
    p.made[21]->setPageDesign("KRSpecialPage-Blank"_ns);
    EXPECT_EQ(p.book->lastInsidePage(), p.made[20]);
    Project soft(7, 10);
    EXPECT_EQ(soft.book->firstInsidePage(), soft.made[1]);
    EXPECT_EQ(soft.book->lastInsidePage(), soft.made[8]);
    Project card(9, 2);
    EXPECT_EQ(card.book->firstInsidePage(), card.made[0]);
    EXPECT_EQ(card.book->lastInsidePage(), card.made[1]);
}

TEST(BookPages, PerceivedCountLeavesOutCoversAndFlaps) {
    struct Case {
        int code, pages;
        unsigned perceived;
    } cases[] = {{6, 24, 20}, {7, 10, 8}, {1, 5, 5}, {9, 2, 2}};  // cards have no cover pages
    for (const auto &c : cases) {
        Project p(c.code, c.pages);
        EXPECT_EQ(p.book->perceivedPageCount(), c.perceived) << c.code;
    }
}

TEST(BookPages, PagesOutlivingTheProjectLoseTheirParent) {
    Ref<KRPage> kept;
    {
        Project p(7, 3);
        kept = p.book->pages()[1];
        EXPECT_EQ(kept->parent(), p.book.get());
    }
    EXPECT_EQ(kept->parent(), nullptr);
    EXPECT_EQ(kept->pageNumber(), -1);
    EXPECT_FALSE(kept->isCoverPage());
}

TEST(BookPages, ScrapPageIsMadeOnceOutsideTheList) {
    Project p(7, 3);
    KRPage *scrap = p.book->scrapAreaPage();
    EXPECT_EQ(scrap, p.book->scrapAreaPage());
    EXPECT_TRUE(scrap->isScrapAreaPage());
    EXPECT_EQ(p.book->indexOfPage(scrap), -1);
    EXPECT_FALSE(p.book->hasScraps());
    scrap->addElement(makeRef<KRPageElement>(), false);
    EXPECT_TRUE(p.book->hasScraps());
}

TEST(BookPages, UserCustomizedPagesOnePerDesignLaterWins) {
    Project p(7, 5);
    for (int i : {1, 3}) p.made[i]->setPageDesign("KRPage-CustomPage-A"_ns);
    p.made[4]->setPageDesign("KRPage-CustomPage-B"_ns);
    ASSERT_TRUE(p.book->hasUserCustomizedPages());
    auto pages = p.book->userCustomizedPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(std::find(pages.begin(), pages.end(), Ref<KRPage>(p.made[3])) != pages.end());
    EXPECT_TRUE(std::find(pages.begin(), pages.end(), Ref<KRPage>(p.made[1])) == pages.end());
}

TEST(BookPages, PageWithHoleCountWalksTheHoleCountDesigns) {
    // Designs Page-0 .. Page-3 with 1, 2, 4 and 6 holes, chained both ways.
    Project p(7, 4);
    const int holes[] = {1, 2, 4, 6};
    for (int i = 0; i < 4; ++i) {
        p.made[i]->setTotalHoleCount(holes[i]);
        if (i < 3) p.made[i]->setIncreasedHoleCountPage(NSString::stringWithFormat("Page-%d"_ns, i + 1));
        if (i > 0) p.made[i]->setDecreasedHoleCountPage(NSString::stringWithFormat("Page-%d"_ns, i - 1));
    }
    struct Case {
        int start, n, result;
    } cases[] = {{0, 1, 0}, {0, 2, 1}, {0, 4, 2}, {0, 3, 1}, {0, 9, 3}, {3, 2, 1}, {3, 3, 1}, {2, 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(p.book->pageWithHoleCount(c.n, p.made[c.start], false), p.made[c.result]) << c.start << " " << c.n;
    // A chain that comes back to its start ends there.
    p.made[1]->setIncreasedHoleCountPage("Page-0"_ns);
    EXPECT_EQ(p.book->pageWithHoleCount(9, p.made[0], false), p.made[1]);
}

TEST(BookPages, ADesignOnABackgroundIsACopyOnThatBackground) {
    Project p(7, 4);
    auto copy = p.book->pageWithPageDesign("Page-3_Linen"_ns);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), p.made[3]);
    EXPECT_TRUE(copy->pageDesign()->isEqualToString("Page-3"_ns));
    EXPECT_TRUE(copy->backgroundPageDesign()->isEqualToString("Linen"_ns));
    EXPECT_FALSE(p.made[3]->backgroundPageDesign());
    EXPECT_EQ(p.book->pageCount(), 4u);
    EXPECT_EQ(p.book->indexOfPage(copy.get()), -1);
    EXPECT_EQ(p.book->pageWithPageDesign("Page-9_Linen"_ns).get(), nullptr);
    EXPECT_EQ(p.book->pageWithPageDesign("Page-3_Linen_Dark"_ns).get(), nullptr);
    // A page of the whole design is taken first.
    p.made[1]->setPageDesign("Page-3_Linen"_ns);
    EXPECT_EQ(p.book->pageWithPageDesign("Page-3_Linen"_ns).get(), p.made[1]);
}

TEST(BookPages, LookupsByDesignAndType) {
    Project p(7, 4);
    p.made[1]->setPageType("Text"_ns);
    p.made[2]->setPageType("Text"_ns);
    p.made[2]->setPageDesign("Page-Two-Suffix"_ns);
    EXPECT_EQ(p.book->pageWithPageDesign("Page-3"_ns).get(), p.made[3]);
    EXPECT_EQ(p.book->pageWithPageDesign("Page-9"_ns).get(), nullptr);
    EXPECT_EQ(p.book->pageWithPageDesign(nullptr).get(), nullptr);
    EXPECT_EQ(p.book->pageWithPageDesignSuffix("-Suffix"_ns, "Text"_ns), p.made[2]);
    EXPECT_EQ(p.book->pageWithPageDesignSuffix("-Suffix"_ns, "Other"_ns), nullptr);
    // No page has text: the last page of the type answers a wish for text.
    EXPECT_EQ(p.book->pageWithPageType("Text"_ns, nullptr, true), p.made[2]);
    EXPECT_EQ(p.book->pageWithPageType("Text"_ns, nullptr, false), p.made[1]);
    EXPECT_EQ(p.book->pageWithPageDesignPrefix("Page-T"_ns, false), p.made[2]);
    EXPECT_EQ(p.book->pagesWithPageType("Text"_ns).size(), 2u);
}

}  // namespace
