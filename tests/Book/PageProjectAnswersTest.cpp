// What a page answers its elements about its project: the project as the
// sender of its notifications, prototype, calendar and contact-sheet flags,
// the drop target of a drag and its hole, photos taller than wide, and the
// texts filled in for localized and linked text boxes.
#include "BookProjectSupport.h"
#include "BookTestSupport.h"

#include "Book/Elements/KRContactSheetElementCell.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "tests/fixtures/model/FakeLibraryStore.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }
Ref<NSString> ns(const char *s) { return s ? NSString::stringWithUTF8String(s) : nullptr; }

// An element whose photo slot is another element.
struct Framed : KRPageElement {
    Ref<KRPageElement> hole = makeRef<KRPageElement>();
    KRPageElement *holeElement() override { return hole.get(); }
};

class PageProjectAnswers : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibrary("page-answers");
        book->addPage(page);
    }
    void TearDown() override { KRTemplate::_resetCatalogue(); }
    void place(KRPhotoInfo *photo) { page->addElement(KRImageElement::initWithPhoto(photo), false); }

    Ref<KRPage> page = KRPage::initWithBook(book.get(), {});
};

TEST_F(PageProjectAnswers, ProjectFlagsComeFromTheProjectAndAreOffWithoutOne) {
    EXPECT_EQ(page->notifyingProject(), book.get());
    struct Case {
        int code;
        bool prototype, contactSheet;
    } cases[] = {{3, false, false}, {12, true, false}, {1, false, true}, {7, true, true}};
    for (const auto &c : cases) {
        book->setProductTypeCode(c.code);
        book->setIsPrototype(c.prototype);
        book->setThemeIsContactSheet(c.contactSheet);
        EXPECT_EQ(page->isCalendarProduct(), c.code == 3 || c.code == 12) << c.code;
        EXPECT_EQ(page->projectIsPrototype(), c.prototype) << c.code;
        EXPECT_EQ(page->themeIsContactSheet(), c.contactSheet) << c.code;
    }
    auto loose = KRPage::initWithBook(nullptr, {});
    EXPECT_EQ(loose->notifyingProject(), nullptr);
    EXPECT_FALSE(loose->projectIsPrototype());
    EXPECT_FALSE(loose->themeIsContactSheet());
    EXPECT_FALSE(loose->isCalendarProduct());
    EXPECT_EQ(loose->dropTargetElement(), nullptr);
    EXPECT_EQ(loose->dropTargetHoleElement(), nullptr);
}

TEST_F(PageProjectAnswers, DropTargetIsTheProjectsAndItsHoleTheTargetsSlot) {
    EXPECT_EQ(page->dropTargetElement(), nullptr);
    EXPECT_EQ(page->dropTargetHoleElement(), nullptr);
    auto framed = makeRef<Framed>();
    book->setDropTarget(framed.get());
    EXPECT_EQ(page->dropTargetElement(), framed.get());
    EXPECT_EQ(page->dropTargetHoleElement(), framed->hole.get());
    // The project keeps the target alive while it is the target.
    KRPageElement *held = framed.get();
    framed = nullptr;
    EXPECT_EQ(page->dropTargetElement(), held);
    book->setDropTarget(nullptr);
    EXPECT_EQ(page->dropTargetElement(), nullptr);
}

TEST_F(PageProjectAnswers, PortraitMeansTallerThanWideOnceTurnedUpright) {
    struct Case {
        float w, h, rotation;
        bool portrait;
    } cases[] = {{2000, 3000, 0, true}, {3000, 2000, 0, false}, {2000, 2000, 0, false},
                 {3000, 2000, 90, true},  {2000, 3000, 270, false}, {3000, 2000, 180, false}};
    uint32_t key = 50;
    for (const auto &c : cases) {
        KRPhotoInfo *p = addPhoto(key++, c.w, c.h, nullptr, c.rotation);
        EXPECT_EQ(page->photoIsPortrait(KRPhotoInfoObject(p)), c.portrait) << c.w << "x" << c.h << " at " << c.rotation;
    }
    EXPECT_FALSE(page->photoIsPortrait(nullptr));
}

TEST_F(PageProjectAnswers, LinkedTextsShowThePagesPhotoCaptionsWhileCaptionsAreShown) {
    place(addPhoto(42, 300, 200, "Harbour at dawn"));
    page->addElement(makeRef<KRPageElement>(), false);  // no photo: not counted
    place(addPhoto(43, 300, 200));                      // no caption
    place(addPhoto(44, 300, 200, "Lighthouse"));
    struct Case {
        const char *kind, *raw, *filled;
    } cases[] = {
        {"LinkedText", "", "Harbour at dawn"},
        {"LinkedIndexText", "1", "Harbour at dawn"},
        {"LinkedIndexText", "2", nullptr},
        {"LinkedIndexText", "3", "Lighthouse"},
        {"LinkedIndexText", "4", nullptr},
        {"LinkedIndexText", "0", nullptr},
        {"LinkedIndexText", "-1", nullptr},
        {"LinkedIndexText", "2x", nullptr},
        {"LinkedIndexText", "99999999999999999999", nullptr},
        {"SmartText", "Title", nullptr},
        {"Text", "Typed", nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(page->filledTextForRawText(ns(c.kind), ns(c.raw), nullptr)), text(ns(c.filled)))
            << c.kind << " " << c.raw;
    book->setShowsCaptions(false);
    EXPECT_EQ(page->filledTextForRawText(ns("LinkedText"), ns(""), nullptr), nullptr);
    EXPECT_EQ(page->filledTextForRawText(ns("LinkedIndexText"), ns("3"), nullptr), nullptr);
}

// A contact sheet cell's caption box is a linked text of the cell's own: it
// shows the caption of the photo in its cell, not the page's first photo's,
// and nothing while the cell is empty or captions are not shown.
TEST_F(PageProjectAnswers, AContactSheetCellsLinkedTextShowsItsOwnPhotosCaption) {
    place(addPhoto(42, 300, 200, "Harbour at dawn"));
    auto d = NSMutableDictionary::dictionary();
    d->setObject(ns("KRContactSheetElementCell"), ns("Class"));
    auto image = NSMutableDictionary::dictionary();
    image->setObject(ns("KRImageElement"), ns("Class"));
    auto caption = NSMutableDictionary::dictionary();
    caption->setObject(ns("KRTextElement"), ns("Class"));
    caption->setObject(ns("Caption"), ns("LinkedText"));
    d->setObject(image, ns("ImageElement"));
    d->setObject(caption, ns("TextElement"));
    auto cell = kr_cast<KRContactSheetElementCell>(KRPageElement::loadElementFromDict(d, page.get(), ns("Test"), nullptr));
    ASSERT_TRUE(cell && cell->textElement());
    page->addElement(cell, false);
    const KRPageElement *box = cell->textElement();
    EXPECT_EQ(page->filledTextForRawText(ns("LinkedText"), ns("Caption"), box), nullptr) << "an empty cell";
    cell->fillHole(KRPhotoInfoObject(addPhoto(44, 300, 200, "Lighthouse")));
    EXPECT_EQ(text(page->filledTextForRawText(ns("LinkedText"), ns("Caption"), box)), "Lighthouse");
    EXPECT_EQ(text(page->filledTextForRawText(ns("LinkedText"), ns("Caption"), nullptr)), "Harbour at dawn");
    book->setShowsCaptions(false);
    EXPECT_EQ(page->filledTextForRawText(ns("LinkedText"), ns("Caption"), box), nullptr);
}

TEST_F(PageProjectAnswers, LocalizedTextIsTheThemesStringElseTheRawText) {
    booktest::home().apply();
    booktest::home().clear();
    KRTemplate::_resetCatalogue();
    const std::string theme = booktest::home().root + "/generated/Harbour.KRBookTheme";
    booktest::writeFile(theme + "/Contents/Info.plist",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>CFBundleIdentifier</key><string>t.harbour</string></dict></plist>\n");
    booktest::writeFile(theme + "/Contents/Resources/en.lproj/Localizable.strings",
                        "\"CoverTitle\" = \"Summer by the Sea\";\n");
    book->setThemeName(ns("Harbour"));
    struct Case {
        const char *theme, *raw, *filled;
    } cases[] = {{"Harbour", "CoverTitle", "Summer by the Sea"},
                 {"Harbour", "BackTitle", "BackTitle"},
                 {"Nowhere", "CoverTitle", "CoverTitle"},
                 {"../generated/Harbour", "CoverTitle", "CoverTitle"}};
    for (const auto &c : cases) {
        book->setThemeName(ns(c.theme));
        EXPECT_EQ(text(page->filledTextForRawText(ns("LocalizedText"), ns(c.raw), nullptr)), c.filled) << c.theme;
    }
    EXPECT_EQ(page->filledTextForRawText(ns("LocalizedText"), nullptr, nullptr), nullptr);
}

}  // namespace

namespace {

TEST(ProjectTextSwitches, CaptionAndPageNumberSwitchesMarkTheProjectAndTellItsBoxesWhileReporting) {
    struct Case {
        const char *notification;
        void (KRBook::*set)(bool);
        bool (KRBook::*get)() const;
    } cases[] = {{"KRTextElementShowCaptions", &KRBook::setShowsCaptions, &KRBook::showsCaptions},
                 {"KRTextElementShowPageNumbers", &KRBook::setPrintsPageNumbers, &KRBook::printsPageNumbers}};
    for (const auto &c : cases) {
        auto book = KRBook::init();
        int notices = 0;
        auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
            NSString::stringWithUTF8String(c.notification), book.get(),
            [&](NSNotification *) { ++notices; });
        book->setNotificationActive(false);
        (book.get()->*c.set)(false);
        EXPECT_FALSE((book.get()->*c.get)()) << c.notification;
        EXPECT_TRUE(book->isModified()) << c.notification;
        EXPECT_EQ(notices, 0) << c.notification;
        book->clearModified();
        book->setNotificationActive(true);
        (book.get()->*c.set)(true);
        EXPECT_TRUE((book.get()->*c.get)()) << c.notification;
        EXPECT_TRUE(book->isModified()) << c.notification;
        EXPECT_EQ(notices, 1) << c.notification;
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    }
}

}  // namespace

// A page the project does not hold (a transient one, or one a view still
// shows) finds no project once the project is gone, instead of reading a
// freed one.
TEST(PageOutlivingItsProject, FindsNoProject) {
    Ref<KRPage> page;
    {
        Ref<KRBook> book = KRBook::init();
        page = KRPage::initWithBook(book.get(), {});
        ASSERT_EQ(page->parent(), book.get());
    }
    EXPECT_EQ(page->parent(), nullptr);
    EXPECT_EQ(page->pageSize().width, 0);
}
