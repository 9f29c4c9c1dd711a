// Choosing the design a page's photos flow into: photos matched to hole
// orientations in order (turned while their usage count is set), the walk
// along the hole-count designs (stopping where a chain comes back), the
// alternatives, the page of another type in the same family and the blank
// placeholder page.
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRPhotoList.h"
#include "platform/Foundation/NSLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using booktest::generated;
using booktest::home;

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }
std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

std::string hole(const char *orientation) {
    return std::string(R"({"Class": "KRImageElement", "Width": 100, "Height": 80, "Orientation": ")") + orientation +
           "\"}";
}
std::string page(const char *design, const char *type, int holes, const std::string &extra,
                 std::initializer_list<const char *> orientations) {
    std::string elements;
    for (const char *o : orientations) elements += (elements.empty() ? "" : ", ") + hole(o);
    return std::string(R"({"PageDesignTag": ")") + design + R"(", "PageType": ")" + type +
           R"(", "HoleCount": )" + std::to_string(holes) + extra + R"(, "Elements": [)" + elements + "]}";
}

class TemplateSelection : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibraryOnFreshHome("template-selection");
        const std::string pages =
            page("One", "Photo", 1, R"(, "IncreasedHoleCountPage": "Two")", {"Landscape"}) + ", " +
            page("Two", "Photo", 2,
                 R"(, "IncreasedHoleCountPage": "Three", "DecreasedHoleCountPage": "One",
                    "AlternativePages": ["TwoAlt"])",
                 {"Landscape", "Portrait"}) +
            ", " + page("TwoAlt", "Photo", 2, "", {"Portrait", "Landscape"}) + ", " +
            page("Three", "Big", 3, R"(, "DecreasedHoleCountPage": "Two")", {"Square", "Square", "Square"}) + ", " +
            page("CycA", "Loop", 1, R"(, "IncreasedHoleCountPage": "CycB")", {"Square"}) + ", " +
            page("CycB", "Loop", 1, R"(, "IncreasedHoleCountPage": "CycA")", {"Square"}) + ", " +
            page("Bad", "Photo", 2, R"(, "IncreasedHoleCountPage": "One")", {"Square", "Square"}) + ", " +
            page("Other-Alpha1", "Extra", 0, "", {}) + ", " + page("Other-Beta22", "Extra", 0, "", {}) + ", " +
            page("Page-Blank", "Blank", 1, "", {"Square"});
        booktest::writeTheme(generated(), "Chains",
                             R"({"ProductType": "LargeSoftcoverBook",
                                 "VisiblePageDesigns": ["Other-Alpha1", "Other-Beta22", "One", "Two", "Three"]})",
                             R"({"Pages": [)" + pages + "]}");
        theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Chains")));
        landscape = addPhoto(41, 3000, 2000);
        portrait = addPhoto(42, 2000, 3000);
        turned = addPhoto(43, 3000, 2000);
        for (KRPhotoInfo *p : {landscape, portrait, turned}) thumbnailOf(p);
    }
    void TearDown() override {
        book->setDB(nullptr);
        KRTemplate::_resetCatalogue();
    }
    // The thumbnail the orientation match reads, of the full image's proportions.
    void thumbnailOf(KRPhotoInfo *p) {
        CGSize full = p->imageSize(kKRImageCurrent, false);
        store->beginWriteTransaction();
        p->setImage(kKRImageThumbnail, new KRFileImage(), false, false);
        p->setImageSize(kKRImageThumbnail, full.width / 10, full.height / 10, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        store->endTransaction();
    }
    Ref<KRPage> design(const char *tag) {
        return KRPage::initWithPage(theme->prototype()->pageWithPageDesign(ns(tag)).get(), book.get());
    }
    std::string chosen(const char *start, std::initializer_list<KRPhotoInfo *> photos, bool traverse) {
        KRPhotoList list;
        for (KRPhotoInfo *p : photos) list.insertPhoto(p, false, list.count(), false, false);
        auto result = theme->selectFromAlternatesForPage(design(start).get(), &list, book.get(), traverse);
        return str(result->pageDesign());
    }

    Ref<KRTemplate> theme;
    KRPhotoInfo *landscape = nullptr, *portrait = nullptr, *turned = nullptr;
};

TEST_F(TemplateSelection, PhotosGoToTheDesignOfTheirCountAndOrientations) {
    KRPhotoInfo *L = landscape, *P = portrait;
    struct Case {
        const char *start;
        std::vector<KRPhotoInfo *> photos;
        bool traverse;
        const char *expected;
    } cases[] = {{"One", {L, L}, true, "Two"},     {"One", {L, P}, true, "Two"},  {"One", {P, L}, true, "TwoAlt"},
                 {"Three", {L}, true, "One"},      {"One", {L, L}, false, "One"}, {"Two", {P, L}, false, "TwoAlt"},
                 {"Two", {L, P}, false, "Two"},    {"Two", {L, L, L}, false, "Two"}};
    for (const auto &c : cases) {
        KRPhotoList list;
        for (KRPhotoInfo *p : c.photos) list.insertPhoto(p, false, list.count(), false, false);
        auto result = theme->selectFromAlternatesForPage(design(c.start).get(), &list, book.get(), c.traverse);
        EXPECT_EQ(str(result->pageDesign()), c.expected) << c.start << " " << c.photos.size();
    }
}

TEST_F(TemplateSelection, APhotoCountsTurnedWhileItsUsageCountIsSet) {
    EXPECT_EQ(chosen("Two", {turned, landscape}, false), "Two");
    turned->incrementUseCount();
    EXPECT_EQ(chosen("Two", {turned, landscape}, false), "TwoAlt");
    turned->decrementUseCount();
}

TEST_F(TemplateSelection, ANewDesignKeepsThePagesBackgroundAndIsTheProjects) {
    auto start = design("One");
    start->setBackgroundPageDesign(ns("Sand"), nullptr, false);
    KRPhotoList list;
    for (KRPhotoInfo *p : {landscape, portrait}) list.insertPhoto(p, false, list.count(), false, false);
    auto result = theme->selectFromAlternatesForPage(start.get(), &list, book.get(), true);
    EXPECT_NE(result.get(), start.get());
    EXPECT_EQ(str(result->pageDesign()), "Two");
    EXPECT_EQ(str(result->backgroundPageDesign()), "Sand");
    EXPECT_EQ(theme->selectFromAlternatesForPage(start.get(), nullptr, book.get(), false).get(), start.get());
}

TEST_F(TemplateSelection, HoleCountWalksStopWhereAChainComesBackOrGoesTheWrongWay) {
    std::vector<std::string> logged;
    kr::setLogSink([&](const std::string &line) { logged.push_back(line); });
    EXPECT_EQ(chosen("CycA", {landscape, landscape}, true), "CycB");
    EXPECT_EQ(chosen("Bad", {landscape, landscape, landscape}, true), "Bad");
    kr::setLogSink({});
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string &l) {
                                return l.find("Error in theme Chains Theme. Invalid increasedHoleCountPage for page "
                                              "design Bad") != std::string::npos;
                            }),
              1);
}

TEST_F(TemplateSelection, PageOfAnotherTypeInTheSameFamily) {
    std::vector<std::string> logged;
    kr::setLogSink([&](const std::string &line) { logged.push_back(line); });
    auto mine = KRPage::initWithBook(book.get(), {});
    struct Case {
        const char *design, *type, *expected;
    } cases[] = {{"One", "Big", "Three"},           {"Three", "Photo", "Two"},
                 {"Mine-Beta22", "Extra", "Other-Beta22"}, {"Zzz", "Extra", "Other-Alpha1"},
                 {"Mine-Beta22", "Missing", "(nil)"}, {"CycA", "Nope", "(nil)"}};
    for (const auto &c : cases) {
        Ref<KRPage> page = theme->prototype()->pageWithPageDesign(ns(c.design));
        if (!page) {
            page = KRPage::initWithBook(book.get(), {});
            page->setPageDesign(ns(c.design), false);
        }
        Ref<KRPage> found = theme->pageOfType(ns(c.type), page.get());
        EXPECT_EQ(found ? str(found->pageDesign()) : "(nil)", c.expected) << c.design << " " << c.type;
    }
    kr::setLogSink({});
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string &l) {
                                return l.find("KRTemplate [Chains]: Circular reference in increased hole count for "
                                              "page design CycB") != std::string::npos;
                            }),
              1);
}

TEST_F(TemplateSelection, TheBlankPlaceholderIsTheBlankDesignRenamed) {
    auto blank = theme->blankPlaceholderPage();
    EXPECT_EQ(str(blank->pageDesign()), "KRSpecialPage-Blank");
    EXPECT_EQ(blank->elements().size(), 1u);
    auto bare = KRTemplate::initWithBundle(nullptr)->blankPlaceholderPage();
    EXPECT_EQ(str(bare->pageDesign()), "KRSpecialPage-Blank");
    EXPECT_TRUE(bare->elements().empty());
}

TEST_F(TemplateSelection, TheProjectListsAPagesPhotosAndMarksTheTurnedOnes) {
    auto two = design("Two");
    auto holes = two->orderedHoleElements();
    ASSERT_EQ(holes.size(), 2u);
    holes[1]->fillHole(KRPhotoInfoObject(landscape));
    holes[1]->setFlipOrientation(true);
    for (bool mark : {false, true}) {
        std::unique_ptr<KRPhotoList> list(book->imagesOnPage(two.get(), mark));
        ASSERT_EQ(list->count(), 1) << mark;
        EXPECT_EQ(list->at(0), landscape);
        EXPECT_EQ(landscape->useCount(), mark ? 1u : 0u);
    }
    landscape->decrementUseCount();
    std::unique_ptr<KRPhotoList> none(book->imagesOnPage(nullptr, true));
    EXPECT_EQ(none->count(), 0);
}

TEST_F(TemplateSelection, APageCanMoveAlongItsHoleCountDesignsOnTheProjectsTheme) {
    EXPECT_FALSE(book->canTraversePage(design("Two").get(), 0)) << "no theme yet";
    book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
    auto self = design("One");
    self->setIncreasedHoleCountPage(ns("One"));
    struct Case {
        Ref<KRPage> page;
        int direction;
        bool expected;
    } cases[] = {{design("Two"), 0, true},  {design("Two"), 1, true}, {design("Two"), 2, false},
                 {design("TwoAlt"), 0, false}, {design("One"), 1, false}, {self, 0, false}};
    for (const auto &c : cases)
        EXPECT_EQ(book->canTraversePage(c.page.get(), c.direction), c.expected)
            << str(c.page->pageDesign()) << " " << c.direction;
}

TEST_F(TemplateSelection, TheBlankPageOfAPagesTypeHasNoHolesAndNoTextElseFewerHoles) {
    auto extra = KRPage::initWithBook(book.get(), {});
    extra->setPageType(ns("Extra"));
    auto two = design("Two"), one = design("One");
    EXPECT_EQ(str(theme->blankPageForPage(extra.get())->pageDesign()), "Other-Alpha1");
    EXPECT_EQ(str(theme->blankPageForPage(two.get())->pageDesign()), "One");
    EXPECT_EQ(theme->blankPageForPage(one.get()), one.get());
    EXPECT_EQ(theme->blankPageForPage(nullptr), nullptr);
}

}  // namespace
