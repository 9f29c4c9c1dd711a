// A new book made from an album without photos on each shipped book theme, as
// the new-object sheet and krtool new-project build it: the theme's first
// pages in order, then its minimum pages and its ending pages. A hardcover's
// sequence already opens with its cover and, after two text pages, its front
// flap, and ends with the back flap and the back cover: the book has each of
// these once, the front flap in its place after the cover. The page lists
// are written out from the themes' descriptions: a double-sided book's
// minimum is twenty pages less the theme's ending pages, which the eighteen
// first pages of a hardcover and the nineteen of a softcover already reach.
#include "BookProjectSupport.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pages = std::vector<std::string>;

const Pages kHardcoverEmpty = {"Cover", "FrontFlap", "Text", "Text", "One", "Two",     "OneText", "One", "Two", "One",
                               "One",   "Two",       "OneText", "One", "Two", "One", "Two",     "One", "BackFlap", "End"};
const Pages kSoftcoverEmpty = {"Cover",   "Text", "One", "OneText", "One", "Two", "One",     "One", "OneText", "One",
                               "Two",     "One",  "One", "OneText", "One", "One", "One", "OneText", "One", "End"};

class ShippedBookEmptyAlbum : public book_test::ProjectOnBuiltThemes {
protected:
    void SetUp() override {
        openLibraryOnBuiltThemes("shipped-book-empty");
    }
    // A new book on the theme from an album without photos, its pages facing each other as the book sheet makes them.
    void build(const std::string &themeName) {
        Ref<KRTemplate> theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(NSSTR(themeName)));
        ASSERT_TRUE(theme && theme->themeBundle() && theme->prototype()) << themeName;
        theme->prototype()->setDoubleSided(true);
        theme->setThemeFlexerEnabled(false);
        book = KRBook::init();
        book->setDB(store.get());
        book->buildOnTheme(theme, false);
    }
    Pages designs() const {
        Pages out;
        for (const auto &page : book->pages())
            out.push_back(page->pageDesign() ? page->pageDesign()->UTF8String() : "(nil)");
        return out;
    }
};

TEST_F(ShippedBookEmptyAlbum, ABookOfNoPhotosHasEachJacketPageOnceInItsPlace) {
    const struct {
        const char *theme;
        const Pages &pages;
        bool hardcover;
    } cases[] = {
        {"Classic-Hardcover", kHardcoverEmpty, true},
        {"Catalog-Hardcover", kHardcoverEmpty, true},
        {"Collage-Hardcover", kHardcoverEmpty, true},
        {"PictureBook-Hardcover", kHardcoverEmpty, true},
        {"PictureBookOriginal-Hardcover", kHardcoverEmpty, true},
        {"Portfolio-Hardcover", kHardcoverEmpty, true},
        {"StoryBook-Hardcover", kHardcoverEmpty, true},
        {"YearBook-Hardcover", kHardcoverEmpty, true},
        {"PictureBook-Softcover", kSoftcoverEmpty, false},
        {"Travel-Wirebound", kSoftcoverEmpty, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        ASSERT_NO_FATAL_FAILURE(build(c.theme));
        EXPECT_TRUE(book->isDoubleSided());
        const Pages pages = designs();
        EXPECT_EQ(pages, c.pages);
        ASSERT_EQ(pages.size(), 20u);
        const long flaps = c.hardcover ? 1 : 0;
        for (const auto &[jacket, times] : {std::pair{"Cover", 1L}, {"FrontFlap", flaps}, {"BackFlap", flaps}, {"End", 1L}})
            EXPECT_EQ(std::count(pages.begin(), pages.end(), jacket), times) << jacket;
        EXPECT_TRUE(book->pageAtIndex(0)->isCoverPage());
        EXPECT_TRUE(book->pageAtIndex(19)->isBackCoverPage());
        if (!c.hardcover) continue;
        EXPECT_TRUE(book->pageAtIndex(1)->isFrontFlapPage());
        EXPECT_TRUE(book->pageAtIndex(18)->isBackFlapPage());
        EXPECT_EQ(std::string(book->firstInsidePage()->pageDesign()->UTF8String()), "Text");
        EXPECT_EQ(std::string(book->lastInsidePage()->pageDesign()->UTF8String()), "One");
        for (NSInteger i : {1, 18}) EXPECT_TRUE(book->pageAtIndex(i)->holeElements().empty()) << i;
    }
}

}  // namespace
