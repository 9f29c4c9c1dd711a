// The project's theme: the design slots a theme gives the pages, the card
// theme turned to its photo, the states kept per theme while the user tries
// themes, and the page-type parts two-panel products pair.
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRPhotoList.h"

#include <gtest/gtest.h>

namespace {

using booktest::generated;
using booktest::home;
using booktest::writeTheme;

Ref<NSString> ns(const char *s) { return s ? NSString::stringWithUTF8String(s) : nullptr; }
std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

class BookThemes : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibraryOnFreshHome("book-themes");
    }
    void TearDown() override {
        book->setDB(nullptr);
        KRTemplate::_resetCatalogue();
    }
    static Ref<KRTemplate> open(const char *name) {
        return KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns(name)));
    }
    // A card theme of the product whose prototype is w x h, naming its sibling unless none.
    static void card(const char *name, const char *product, int w, int h, const char *sibling) {
        std::string settings = std::string(R"({"ProductType": ")") + product + "\"";
        if (sibling) settings += std::string(R"(, "SiblingTheme": ")") + sibling + "\"";
        writeTheme(generated(), name, settings + "}",
                   R"({"Width": )" + std::to_string(w) + R"(, "Height": )" + std::to_string(h) + R"(, "Pages": []})");
    }
    static std::vector<std::string> slots(KRTemplate *theme, bool isCard, NSInteger pages) {
        std::vector<std::string> out;
        for (const auto &d : KRBook::designSlotsForTheme(theme, isCard, pages)) out.push_back(str(d));
        return out;
    }
    void givePhotos(std::initializer_list<KRPhotoInfo *> photos) {
        KRPhotoList list;
        for (KRPhotoInfo *p : photos) list.insertPhoto(p, false, list.count(), false, false);
        book->setPhotoList(&list);
    }
};

using Slots = std::vector<std::string>;

TEST_F(BookThemes, DesignSlotsFirstCycleAndLastDesigns) {
    writeTheme(generated(), "Slots",
               R"({"ProductType": "LargeSoftcoverBook", "DefaultFirstPages": ["F1", "F2"],
                   "DefaultCyclePages": ["C1", "C2", "C3"], "DefaultLastPages": ["L1"]})");
    auto theme = open("Slots");
    struct Case {
        bool isCard;
        NSInteger pages;
        Slots expected;
    } cases[] = {{false, 5, {"F1", "F2", "C1", "C2", "L1"}},
                 {false, 9, {"F1", "F2", "C1", "C2", "C3", "C1", "C2", "C3", "L1"}},
                 {false, 2, {"F1", "L1"}},
                 {false, 1, {"L1"}},
                 {false, 0, {"L1"}},
                 {true, 7, {"F1", "F2", "L1"}}};
    for (const auto &c : cases) EXPECT_EQ(slots(theme.get(), c.isCard, c.pages), c.expected) << c.pages;
}

TEST_F(BookThemes, DesignSlotsOfAThemeWithoutCycleDesignsEndWithTheFirstDesigns) {
    writeTheme(generated(), "NoCycle",
               R"({"ProductType": "LargeSoftcoverBook", "DefaultFirstPages": ["F1"], "DefaultLastPages": ["L1"]})");
    EXPECT_EQ(slots(open("NoCycle").get(), false, 6), (Slots{"F1", "L1"}));
    EXPECT_TRUE(slots(nullptr, false, 6).empty());
}

TEST_F(BookThemes, ACardThemeTurnsToItsSiblingForAPhotoOfTheOtherOrientation) {
    card("WidePost", "Postcard", 600, 400, "TallPost");
    card("TallPost", "Postcard", 400, 600, "WidePost");
    card("Folded", "FoldedGreetingCard", 800, 500, "FoldedTall");
    card("FoldedTall", "FoldedGreetingCard", 500, 800, "Folded");
    card("Lonely", "Postcard", 600, 400, "NotInstalled");
    card("Sizeless", "Postcard", 0, 0, "TallPost");
    KRPhotoInfo *landscape = addPhoto(21, 3000, 2000);
    KRPhotoInfo *portrait = addPhoto(22, 2000, 3000);
    struct Case {
        const char *theme;
        KRPhotoInfo *photo;
        const char *expected;
    } cases[] = {{"WidePost", portrait, "TallPost"}, {"WidePost", landscape, "WidePost"},
                 {"TallPost", landscape, "WidePost"}, {"Folded", landscape, "FoldedTall"},
                 {"Folded", portrait, "Folded"},     {"FoldedTall", landscape, "FoldedTall"},
                 {"Lonely", portrait, "Lonely"},     {"Sizeless", portrait, "Sizeless"}};
    for (const auto &c : cases) {
        auto theme = open(c.theme);
        EXPECT_EQ(str(book->bestThemeForCardBasedOnTheme(theme.get(), c.photo)->bundleName()), c.expected)
            << c.theme;
    }
}

TEST_F(BookThemes, ACardThemeWithoutAPhotoAsksTheProjectsFirstPhoto) {
    card("WidePost", "Postcard", 600, 400, "TallPost");
    card("TallPost", "Postcard", 400, 600, "WidePost");
    auto theme = open("WidePost");
    EXPECT_EQ(book->bestThemeForCardBasedOnTheme(theme.get(), nullptr).get(), theme.get());
    givePhotos({addPhoto(31, 2000, 3000), addPhoto(32, 3000, 2000)});
    EXPECT_EQ(str(book->bestThemeForCardBasedOnTheme(theme.get(), nullptr)->bundleName()), "TallPost");
}

class BookThemeStates : public BookThemes {
protected:
    void SetUp() override {
        BookThemes::SetUp();
        writeTheme(generated(), "First", R"({"ProductType": "LargeSoftcoverBook"})");
        writeTheme(generated(), "Second", R"({"ProductType": "LargeSoftcoverBook"})");
        first = open("First");
        second = open("Second");
        auto stored = NSMutableDictionary::dictionary();
        auto pages = NSMutableArray::array();
        for (const char *design : {"Page-A", "Page-B"}) {
            auto page = NSMutableDictionary::dictionary();
            page->setObject(ns(design), ns("PageDesignTag"));
            pages->addObject(page);
        }
        stored->setObject(pages, ns("Pages"));
        book->takeValuesFromDictionary(stored, first.get());
    }
    std::vector<std::string> designs() const {
        std::vector<std::string> out;
        for (const auto &p : book->pages()) out.push_back(str(p->pageDesign()));
        return out;
    }
    Ref<KRTemplate> first, second;
};

TEST_F(BookThemeStates, AStateLeftUnchangedComesBackOnceForItsTheme) {
    ASSERT_EQ(book->bookTemplate(), first.get());
    book->_saveBookTemplateState();
    book->setIsSwitchingThemes(true);
    book->removePageAtIndex(0);
    book->markAsModified();
    book->setIsSwitchingThemes(false);
    EXPECT_FALSE(book->_restoreBookStateFromTemplate(second.get()));
    ASSERT_TRUE(book->_restoreBookStateFromTemplate(first.get()));
    EXPECT_EQ(designs(), (std::vector<std::string>{"Page-A", "Page-B"}));
    EXPECT_EQ(book->bookTemplate(), first.get());
    EXPECT_FALSE(book->_restoreBookStateFromTemplate(first.get()));
}

TEST_F(BookThemeStates, AChangeOutsideASwitchForgetsTheKeptStates) {
    book->_saveBookTemplateState();
    book->markAsModified();
    EXPECT_FALSE(book->_restoreBookStateFromTemplate(first.get()));
    book->_saveBookTemplateState();
    book->_clearBookTemplateCache();
    EXPECT_FALSE(book->_restoreBookStateFromTemplate(first.get()));
}

TEST(BookPageTypeParts, SuffixAndPrefixOfTwoPanelPageTypes) {
    struct Case {
        const char *type, *suffix, *prefix;
    } cases[] = {{"ABC-DEF", "EF", "AB"},     {"GHI-JKL", "KL", "GH"},   {"ABCD", "ABCD", "ABCD"},
                 {"ABCDEFG", "DEFG", "ABCDEFG"}, {"AB_CD-EF", "D-EF", "A"}, {"Front_L", "", "Fron"},
                 {"XY", "XY", "XY"},          {"-Q", "", ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(str(KRBook::pageTypeSuffixForComplement(ns(c.type))), c.suffix) << c.type;
        EXPECT_EQ(str(KRBook::pageTypePrefixForComplement(ns(c.type))), c.prefix) << c.type;
    }
    EXPECT_EQ(KRBook::pageTypeSuffixForComplement(nullptr), nullptr);
}

TEST_F(BookThemes, NextPagesRunThroughTheFirstDesignsThenCycleAndBlankWithoutACycle) {
    const char *prototype = R"({"Pages": [{"PageDesignTag": "F1"}, {"PageDesignTag": "C1"}, {"PageDesignTag": "C2"},
                                          {"PageDesignTag": "C3"}]})";
    writeTheme(generated(), "Seq",
               R"({"ProductType": "LargeSoftcoverBook", "DefaultFirstPages": ["F1"],
                   "DefaultCyclePages": ["C1", "C2", "C3"]})", prototype);
    writeTheme(generated(), "Flat", R"({"ProductType": "LargeSoftcoverBook", "DefaultFirstPages": ["F1"]})",
               prototype);
    writeTheme(generated(), "Lost", R"({"ProductType": "LargeSoftcoverBook", "DefaultCyclePages": ["Ghost"]})",
               prototype);
    auto run = [&](KRTemplate *theme, int count) {
        book->removeAllPages();
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            Ref<KRPage> page = theme->nextPrototypePageForBook(book.get());
            out.push_back(str(page->pageDesign()));
            book->addPage(page);
        }
        return out;
    };
    auto seq = open("Seq");
    EXPECT_EQ(run(seq.get(), 6), (Slots{"F1", "C1", "C2", "C3", "C1", "C2"}));
    EXPECT_EQ(run(open("Flat").get(), 3), (Slots{"F1", "KRSpecialPage-Blank", "KRSpecialPage-Blank"}));
    EXPECT_EQ(run(open("Lost").get(), 1), (Slots{"(nil)"}));
    auto custom = KRPage::initWithBook(nullptr, {});
    custom->setPageDesign(ns("Mine"), false);
    seq->setCustomCyclePage(custom.get());
    EXPECT_EQ(run(seq.get(), 3), (Slots{"F1", "Mine", "Mine"}));
}

}  // namespace
