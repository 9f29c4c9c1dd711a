// Converting an old-format book onto the theme of its design: the designs'
// pages until every photo has a hole, designs the theme does not know
// skipped, the photos laid in hole order, the old text of each old page in
// its page's text box, the theme's sizes taken.
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRPhotoList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using booktest::generated;
using booktest::home;
using book_test::ns;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

std::string design(const char *tag, int holes, bool text = false) { return booktest::photoPageDesign(tag, holes, text); }

class BookConversion : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibraryOnFreshHome("book-conversion");
        booktest::writeTheme(generated(), "Classic-Hardcover",
                             R"({"ProductType": "HardcoverBook", "ProductWidth": 700, "ProductHeight": 500,
                                 "DefaultCyclePages": ["Four"]})",
                             R"({"Width": 700, "Height": 500, "Pages": [)" + design("Four", 4) + ", " +
                                 design("FourB", 4) + ", " + design("Six", 6) + ", " + design("Words", 1, true) + "]}");
        for (uint32_t k = 1; k <= 10; ++k) photos.push_back(addPhoto(100 + k, 3000, 2000));
        KRPhotoList list;
        for (KRPhotoInfo *p : photos) list.insertPhoto(p, false, list.count(), false, false);
        book->setPhotoList(&list);
    }
    void TearDown() override {
        book.reset();
        KRTemplate::_resetCatalogue();
    }
    void convert(std::vector<const char *> designs, const Ref<NSDictionary> &legacy = nullptr) {
        std::vector<Ref<NSString>> names;
        for (const char *d : designs) names.push_back(ns(d));
        auto theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Classic-Hardcover")));
        book->convertOldBook(theme, names, legacy);
    }
    std::vector<std::string> designs() const {
        std::vector<std::string> out;
        for (const auto &p : book->pages()) out.push_back(str(p->pageDesign()));
        return out;
    }
    size_t placedCount() {
        size_t n = 0;
        for (KRPageElement *hole : book->allHoleElements(false)) n += hole->photoInfo() ? 1 : 0;
        return n;
    }
    std::vector<KRPhotoInfo *> photos;
};

using Names = std::vector<std::string>;

TEST_F(BookConversion, PagesOfFourFourAndSixHolesTakeTenPhotosAndTheRestIsLeftOut) {
    convert({"Four", "FourB", "Six", "Four", "Four"});
    EXPECT_EQ(designs(), (Names{"Four", "FourB", "Six"}));
    EXPECT_EQ(placedCount(), 10u);
    // In album order, hole after hole.
    EXPECT_EQ(KRPhotoInfoFromObject(book->pageAtIndex(2)->orderedHoleElements()[1]->photoInfo()), photos[9]);
    EXPECT_EQ(book->bookSize().width, 700);
    EXPECT_EQ(book->productTypeCode(), 6);
    EXPECT_TRUE(book->showsCaptions());
    EXPECT_FALSE(book->hasUserText());
}

TEST_F(BookConversion, ADesignTheThemeDoesNotKnowIsSkippedAndTheOtherPagesKeepTheirOrderAndText) {
    auto legacy = NSMutableDictionary::dictionary();
    auto blocks = NSMutableArray::array();
    blocks->addObject(ns("Summer 1998"));
    legacy->setObject(blocks, NSNumber::numberWithUnsignedLong(2));
    convert({"Four", "Gone-Design", "Words", "Six"}, legacy);
    EXPECT_EQ(designs(), (Names{"Four", "Words", "Six"}));
    EXPECT_EQ(placedCount(), 10u);
    auto texts = book->pageAtIndex(1)->textElements(false);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(str(kr_cast<KRTextElement>(texts[0].get())->rawText()), "Summer 1998");
}

TEST_F(BookConversion, WithoutTheThemeTheProjectHasNoPagesAndNoThemeBundle) {
    std::vector<Ref<NSString>> names{ns("Four")};
    book->convertOldBook(KRTemplate::initWithBundle(nullptr), names, nullptr);
    EXPECT_EQ(book->pageCount(), 0u);
    ASSERT_TRUE(book->bookTemplate());
    EXPECT_FALSE(book->bookTemplate()->themeBundle());
}

}  // namespace
