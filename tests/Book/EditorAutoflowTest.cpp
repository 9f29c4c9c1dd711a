// The editor's page structure and autoflow commands on a project of a theme
// the test writes: adding pages (one, or a spread, the page limit), the
// autoflow prompts and what each answer does, the full reflow's trimming,
// the clean-up, and a book's back page taking the album's last photos.
#include "BookProjectSupport.h"
#include "tests/Book/EditorTestSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRPhotoList.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSStringDrawing.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using booktest::generated;
using booktest::home;
using book_test::ns;
using Pages = std::vector<std::string>;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

const char *const kPromptKeys[] = {"BookShouldHideReflowPrompt", "BookShouldHideAutoflowPrompt",
                                   "BookShouldHideNoFlowPrompt", "BookShouldHideNewBookPrompt"};

class EditorAutoflow : public book_test::ProjectOnLibrary, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        KRTemplate::_resetCatalogue();
        for (const char *key : kPromptKeys) NSUserDefaults::standardUserDefaults()->removeObjectForKey(ns(key));
        ASSERT_TRUE(mSession.begin("krt-bookautoflow", NSMakeSize(1024, 768)));
        openLibrary("editor-autoflow");
        for (uint32_t k = 1; k <= 8; ++k) photos.push_back(addPhoto(300 + k, 3000, 2000));
        makeEditorWindow();
    }
    void TearDown() override {
        if (NSWindow *sheet = mWindow->attachedSheet()) NSApp->endSheet(sheet, 0);
        closeEditorWindow();
        book.reset();
        KRTemplate::_resetCatalogue();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    // A project of the product on a theme of designs Cover (1 hole), Two (2) and Back (1),
    // its pages of the given designs, the album's first `photoCount` photos.
    void project(const char *product, const std::vector<const char *> &designs, size_t photoCount) {
        using booktest::photoPageDesign;
        booktest::writeTheme(generated(), "Flow",
                             std::string(R"({"ProductType": ")") + product + R"(", "DefaultFirstPages": ["Cover"], )" +
                                 R"("DefaultCyclePages": ["Two"], "DefaultLastPages": ["Back"]})",
                             R"({"Width": 600, "Height": 400, "Pages": [)" + photoPageDesign("Cover", 1) + ", " +
                                 photoPageDesign("Two", 2) + ", " + photoPageDesign("Back", 1) + "]}");
        theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Flow")));
        theme->setMinimumPageCount(1);
        book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
        book->setProductTypeCode(theme->productTypeCode());
        for (const char *d : designs)
            book->addPage(KRPage::initWithPage(theme->prototype()->pageWithPageDesign(ns(d)).get(), book.get()));
        setAlbum(photoCount);
        mController->setBook(book.get());
        mController->setViewStyle(1);
        mController->setCurrentPage(book->pageAtIndex(0), true, false);
    }
    void setAlbum(size_t photoCount) {
        KRPhotoList album;
        for (size_t i = 0; i < photoCount; ++i) album.insertPhoto(photos[i], false, album.count(), false, false);
        book->setPhotoList(&album);
    }
    void place(NSInteger pageIndex, size_t photo) {
        book->pageAtIndex(pageIndex)->nextHole()->fillHole(KRPhotoInfoObject(photos[photo]));
    }
    // Each page's design and the photo indexes in its holes, "-" for none.
    Pages pages() const { return designsAndPhotos(photos); }
    bool hidden(const char *key) { return NSUserDefaults::standardUserDefaults()->boolForKey(ns(key)); }
    NSUndoManager *undo() { return mWindow->undoManager(); }
    NSWindow *sheet() { return mWindow->attachedSheet(); }
    // The next modal alert's texts go into `seen`; its default button answers it.
    void answerAlert(std::string &seen) {
        mSession.screen->script(
            [&seen] {
                NSWindow *alert = NSApp->modalWindow();
                if (!alert) return false;
                seen = textsOf(alert->contentView());
                return true;
            },
            "alert shown");
        mSession.screen->scriptKey("\r", KRKeyCodeReturn);
    }
    static std::string textsOf(NSView *view) {
        std::string out;
        if (auto *field = kr_cast<NSTextField>(view)) out += str(field->stringValue()) + "|";
        Ref<NSArray> children = view->subviews();
        for (NSUInteger i = 0; i < children->count(); ++i)
            out += textsOf(static_cast<NSView *>(children->objectAtIndex(i).get()));
        return out;
    }

    fixtures::VirtualScreenSession mSession;
    Ref<KRTemplate> theme;
    std::vector<KRPhotoInfo *> photos;
};

// ---- Adding pages

TEST_F(EditorAutoflow, AddingInSinglePageViewPutsOnePageAfterTheCurrentOneAndShowsIt) {
    project("Slideshow", {"Cover", "Two"}, 0);
    KRPage *first = book->pageAtIndex(0), *second = book->pageAtIndex(1);
    mController->addPage(nullptr);
    ASSERT_EQ(book->pageCount(), 3u);
    EXPECT_EQ(book->pageAtIndex(0), first);
    EXPECT_EQ(book->pageAtIndex(2), second);
    EXPECT_EQ(mController->currentPage(), book->pageAtIndex(1));
    EXPECT_EQ(str(undo()->undoActionName()), "Add Page");
    undo()->undo();
    EXPECT_EQ(book->pageCount(), 2u);
}

// Spread view of a double-sided book: from a right-hand page two pages follow
// it; from a left-hand page they follow its spread's right-hand page. By
// hand: a softcover numbers its pages by index and an even number lies to
// the left, so index 1 lies right (new pages at 2 and 3) and index 2 left
// (new pages at 4 and 5).
TEST_F(EditorAutoflow, AddingInSpreadViewPutsASpreadAfterTheCurrentOne) {
    project("LargeSoftcoverBook", {"Cover", "Two", "Two", "Two", "Two", "Two", "Back"}, 0);
    book->setDoubleSided(true);
    mController->setViewStyle(0);
    const struct {
        NSInteger from;
        bool left;
        NSInteger firstNew;
    } cases[] = {{1, false, 2}, {2, true, 4}};
    for (const auto &k : cases) {
        const NSInteger from = k.from, firstNew = k.firstNew;
        Ref<KRPage> current(book->pageAtIndex(from));
        EXPECT_EQ(current->pageLaysToLeft(), k.left) << from;
        std::vector<KRPage *> before;
        for (const auto &p : book->pages()) before.push_back(p.get());
        mController->setCurrentPage(current.get(), true, false);
        mController->addPage(nullptr);
        for (NSInteger i : {firstNew, firstNew + 1})
            EXPECT_EQ(std::count(before.begin(), before.end(), book->pageAtIndex(i)), 0) << from << " " << i;
        EXPECT_EQ(book->indexOfPage(current.get()), from);
        EXPECT_EQ(mController->currentPage(), book->pageAtIndex(firstNew)) << from;
    }
}

TEST_F(EditorAutoflow, AtThePageLimitAddingSaysSoAndChangesNothing) {
    project("LargeSoftcoverBook", {"Cover", "Two", "Two", "Back"}, 0);
    book->setThemePageLimit(2);  // two inside pages: the limit is reached
    std::string seen;
    answerAlert(seen);
    mController->addPage(nullptr);
    EXPECT_TRUE(mSession.screen->scriptFinished());
    EXPECT_NE(seen.find("A book has at most 2 pages|"), std::string::npos) << seen;
    EXPECT_NE(seen.find("limit of 2 pages."), std::string::npos) << seen;
    EXPECT_EQ(book->pageCount(), 4u);
    EXPECT_FALSE(undo()->canUndo());
}

// ---- The autoflow command and its prompts

TEST_F(EditorAutoflow, NothingToFlowIsSaidOnceAndNotAgainAfterTheBoxIsTicked) {
    project("Slideshow", {"Cover", "Two"}, 3);
    place(0, 0), place(1, 1), place(1, 2);
    const std::string ownMessage = str(mController->autoflowAtEndText()->stringValue());
    mController->autoflow(nullptr);
    ASSERT_EQ(sheet(), mController->autoflowAtEndPrompt());
    EXPECT_EQ(str(mController->autoflowAtEndText()->stringValue()), "Every photo of the album is already in the book.");
    EXPECT_EQ(str(mController->autoflowAtEndOK()->title()), "OK");
    EXPECT_TRUE(mController->autoflowAtEndCancel()->isHidden());
    EXPECT_FALSE(book->notificationIsActive()) << "muted while the sheet shows";
    mController->autoflowAtEndCheckbox()->setState(NSOnState);
    mController->handleNoAutoflowPrompt(id(mController->autoflowAtEndOK()));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(hidden("BookShouldHideNoFlowPrompt"));
    EXPECT_EQ(str(mController->autoflowAtEndText()->stringValue()), ownMessage);
    EXPECT_FALSE(mController->autoflowAtEndCancel()->isHidden());
    EXPECT_TRUE(book->notificationIsActive());
    mController->autoflow(nullptr);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(pages(), (Pages{"Cover0", "Two12"}));
}

TEST_F(EditorAutoflow, FreeHolesAfterTheLastPlacedPhotoAreFilledWithoutAsking) {
    project("Slideshow", {"Cover", "Two", "Two"}, 4);
    place(0, 0);
    mController->autoflow(nullptr);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(pages(), (Pages{"Cover0", "Two12", "Two3-"}));
    EXPECT_EQ(str(undo()->undoActionName()), "Autoflow");
    EXPECT_TRUE(book->notificationIsActive());
}

TEST_F(EditorAutoflow, WithoutFreeHolesAfterTheLastPhotoTheUnplacedOnesGoAtTheEndWhenAsked) {
    project("Slideshow", {"Cover", "Two"}, 5);
    place(0, 0), place(1, 1), place(1, 2);
    mController->autoflow(nullptr);
    ASSERT_EQ(sheet(), mController->autoflowAtEndPrompt());
    // Cancel: nothing flows.
    mController->handleAutoflowAtEndPrompt(id(mController->autoflowAtEndCancel()));
    EXPECT_EQ(pages(), (Pages{"Cover0", "Two12"}));
    EXPECT_FALSE(hidden("BookShouldHideAutoflowPrompt"));
    mController->autoflow(nullptr);
    mController->autoflowAtEndCheckbox()->setState(NSOnState);
    mController->handleAutoflowAtEndPrompt(id(mController->autoflowAtEndOK()));
    // The theme's last design ends the project.
    EXPECT_EQ(pages(), (Pages{"Cover0", "Two12", "Two34", "Back-"}));
    EXPECT_TRUE(hidden("BookShouldHideAutoflowPrompt"));
    // The box answered for later runs.
    setAlbum(6);
    mController->autoflow(nullptr);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(pages(), (Pages{"Cover0", "Two12", "Two34", "Back5"}));
}

TEST_F(EditorAutoflow, TheRelayoutEmptiesEveryHoleAndFlowsTheAlbumFromTheFirstPage) {
    project("Slideshow", {"Cover", "Two", "Two"}, 2);
    place(2, 0), place(2, 1);
    mController->autoflow(nullptr);
    ASSERT_EQ(sheet(), mController->autoflowRelayoutPrompt());
    mController->handleAutoflowRelayoutPrompt(id(mController->autoflowRelayoutOK()));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(pages(), (Pages{"Cover0", "Two1-", "Two--"}));
    EXPECT_FALSE(hidden("BookShouldHideReflowPrompt"));
    undo()->undo();
    EXPECT_EQ(pages(), (Pages{"Cover-", "Two--", "Two01"}));
}

// The relayout sheet carries its title and message; its Cancel button
// closes it without touching a hole.
TEST_F(EditorAutoflow, TheRelayoutSheetsCancelButtonLeavesThePagesAsTheyAre) {
    project("Slideshow", {"Cover", "Two", "Two"}, 2);
    place(2, 0), place(2, 1);
    mController->autoflow(nullptr);
    NSPanel *panel = mController->autoflowRelayoutPrompt();
    ASSERT_EQ(sheet(), panel);
    ASSERT_TRUE(mController->autoflowRelayoutTitle() && mController->autoflowRelayoutMessage());
    EXPECT_EQ(mController->autoflowRelayoutTitle()->window(), panel);
    EXPECT_EQ(str(mController->autoflowRelayoutMessage()->stringValue()),
              str(KRBookLocalized("BKAutoflowRelayoutPrompt")));
    EXPECT_GT(mController->autoflowRelayoutTitle()->stringValue()->length(), 1u);
    NSButton *cancel = mController->autoflowRelayoutCancel();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->window(), panel);
    cancel->performClick(nullptr);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(pages(), (Pages{"Cover-", "Two--", "Two01"}));
    EXPECT_TRUE(book->notificationIsActive());
}

// The autoflow switch sets whether the project flows its photos.
TEST_F(EditorAutoflow, TheAutoflowSwitchSetsTheProjectsFlow) {
    project("SimpleSheet", {"Two"}, 0);
    NSButton *flow = mController->autoflowSwitch();
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->superview(), mController->autoflowControls());
    book->setShouldAutoflow(false);
    flow->setState(NSOffState);
    flow->performClick(nullptr);
    EXPECT_TRUE(book->shouldAutoflow());
    flow->performClick(nullptr);
    EXPECT_FALSE(book->shouldAutoflow());
}

// The information prompt borrows the at-end sheet: the field takes the
// message's height, the panel and its icon follow by the same amount; OK puts
// the sheet's own message back and fits the sheet to it again.
TEST_F(EditorAutoflow, TheInformationPromptFitsTheSheetToItsMessageAndGivesItBack) {
    project("Slideshow", {"Cover"}, 0);
    NSPanel *panel = mController->autoflowAtEndPrompt();
    NSTextField *field = mController->autoflowAtEndText();
    NSView *icon = nullptr;
    Ref<NSArray> children = panel->contentView()->subviews();
    for (NSUInteger i = 0; i < children->count() && !icon; ++i)
        icon = kr_cast<NSImageView>(children->objectAtIndex(i).get());
    ASSERT_NE(icon, nullptr);
    const std::string own = str(field->stringValue());
    const NSRect panelBefore = panel->frame(), fieldBefore = field->frame(), iconBefore = icon->frame();
    const CGFloat contentBefore = panel->contentView()->frame().size.height;
    std::string message;
    for (int i = 0; i < 12; ++i) message += "A long line of information that wraps in the field. ";
    mController->showAutoflowInfoPrompt(ns(message.c_str()), mWindow.get());
    ASSERT_EQ(sheet(), panel);
    EXPECT_EQ(str(field->stringValue()), message);
    EXPECT_TRUE(mController->autoflowAtEndCancel()->isHidden());
    const CGFloat d = field->frame().size.height - fieldBefore.size.height;
    EXPECT_GT(d, 0);
    EXPECT_EQ(panel->contentView()->frame().size.height - contentBefore, d) << "the sheet's content grows by as much";
    EXPECT_EQ(icon->frame().origin.y - iconBefore.origin.y, d);
    EXPECT_EQ(field->frame().origin.y, fieldBefore.origin.y);
    mController->autoflowAtEndCheckbox()->setState(NSOnState);
    mController->handleAutoflowAtEndPrompt(id(mController->autoflowAtEndOK()));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(hidden("BookShouldHideNewBookPrompt"));
    EXPECT_EQ(str(field->stringValue()), own);
    EXPECT_FALSE(mController->autoflowAtEndCancel()->isHidden());
    // Fitted to its own, shorter message the sheet shrinks back.
    EXPECT_LT(field->frame().size.height, fieldBefore.size.height + d);
    EXPECT_EQ(panel->frame().size.height - panelBefore.size.height, field->frame().size.height - fieldBefore.size.height);
    // Fitting keeps the panel's origin.
    const NSPoint origin = panel->frame().origin;
    mController->resizeWindow(panel, ns(message.c_str()));
    EXPECT_EQ(panel->frame().origin.y, origin.y);
    EXPECT_EQ(panel->frame().origin.x, origin.x);
}

// The sheet fits a message: the field takes the height the message needs at
// the field's width in the field's font, the panel grows by the difference and
// its icon rises by it; a one-line message shrinks them by the same rule.
TEST_F(EditorAutoflow, FittingTheSheetMovesPanelAndIconByTheMeasuredHeight) {
    project("Slideshow", {"Cover"}, 0);
    NSPanel *panel = mController->autoflowAtEndPrompt();
    NSTextField *field = mController->autoflowAtEndText();
    NSImageView *icon = mController->_findIcon(panel->contentView());
    ASSERT_NE(icon, nullptr);
    Ref<NSDictionary> font = NSDictionary::dictionaryWithObject(field->font(), NSFontAttributeName);
    std::string longMessage;
    for (int i = 0; i < 20; ++i) longMessage += "Every photo of the album is placed somewhere in the project. ";
    for (const char *message : {longMessage.c_str(), "OK"}) {
        const NSRect panelBefore = panel->frame(), fieldBefore = field->frame(), iconBefore = icon->frame();
        const CGFloat needed =
            std::ceil(KRStringSizeWithSize(ns(message), NSMakeSize(fieldBefore.size.width, 0), font).height);
        mController->resizeWindow(panel, ns(message));
        const CGFloat d = needed - fieldBefore.size.height;
        EXPECT_EQ(field->frame().size.height, needed) << message;
        EXPECT_EQ(field->frame().origin.y, fieldBefore.origin.y) << message;
        EXPECT_EQ(panel->frame().size.height, panelBefore.size.height + d) << message;
        EXPECT_EQ(panel->frame().origin.y, panelBefore.origin.y) << message;
        EXPECT_EQ(icon->frame().origin.y, iconBefore.origin.y + d) << message;
        EXPECT_EQ(icon->frame().origin.x, iconBefore.origin.x) << message;
        if (message == longMessage.c_str()) {
            EXPECT_GT(d, 0);
        } else {
            EXPECT_LT(d, 0) << "one line is shorter than the long message";
        }
    }
}

// ---- The engine's methods

TEST_F(EditorAutoflow, TheFullReflowLeavesNoPageAfterTheLastPhotosPage) {
    project("Slideshow", {"Cover", "Two", "Two", "Two"}, 3);
    mController->_performAutoflow(4);
    EXPECT_EQ(pages(), (Pages{"Cover0", "Two12"}));
    // Without any photo it stops at the theme's least page count.
    theme->setMinimumPageCount(2);
    book->addPage(KRPage::initWithPage(theme->prototype()->pageWithPageDesign(ns("Two")).get(), book.get()));
    setAlbum(0);
    mController->_performAutoflow(4);
    EXPECT_EQ(pages(), (Pages{"Cover-", "Two--"}));
}

TEST_F(EditorAutoflow, ACutSheetFlowsOnItsFirstPageRepeated) {
    project("SimpleSheet", {"Two", "Two", "Two"}, 5);
    mController->autoflow(nullptr);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(pages(), (Pages{"Two01", "Two23", "Two4-", "Back-"}));
    EXPECT_EQ(theme->customCyclePage(), nullptr);
    // A cut sheet without pages has nothing to flow over.
    book->removeAllPages();
    mController->_performAutoflow(3);
    EXPECT_EQ(book->pageCount(), 0u);
}

// A flow from a later page keeps the book's back page last and gives it the album's last photo.
TEST_F(EditorAutoflow, ABooksBackPageStaysLastAndTakesTheLastPhoto) {
    project("LargeSoftcoverBook", {"Cover", "Two", "Two", "Back"}, 4);
    KRPage *back = book->pageAtIndex(3);
    place(1, 0);
    mController->_performAutoflow(1);
    EXPECT_EQ(pages(), (Pages{"Cover-", "Two01", "Two23", "Back3"}));
    EXPECT_EQ(book->lastPage(), back);
}

// A hardcover's back flap (2 holes) and back page (1) take the album's last
// photos: of 2, the flap those from 2 - 2 - 1 = -1 on (only photo 0 exists), the back photo 1.
TEST_F(EditorAutoflow, AHardcoversBackPagesTakeWhatPhotosThereAre) {
    project("HardcoverBook", {"Cover", "Two", "Two", "Two", "Back"}, 2);
    KRPage *flap = book->pageAtIndex(3), *back = book->pageAtIndex(4);
    place(2, 0);
    mController->_performAutoflow(1);
    EXPECT_EQ(pages(), (Pages{"Cover-", "Two--", "Two01", "Two0-", "Back1"}));
    EXPECT_EQ(book->pageAtIndex(3), flap);
    EXPECT_EQ(book->pageAtIndex(4), back);
}

// The second page's empty hole goes (the theme has a design of one hole fewer
// for it: the page becomes a Cover), the scrap page's photo flows in after the
// last placed photo, and the last page, taken out meanwhile, stays last.
TEST_F(EditorAutoflow, TheCleanUpDropsEmptyHolesAndFlowsTheScrapPagesPhotos) {
    project("Slideshow", {"Cover", "Two", "Two"}, 3);
    KRPage *last = book->pageAtIndex(2);
    place(0, 0), place(1, 1);
    book->pageAtIndex(1)->setDecreasedHoleCountPage(ns("Cover"));
    auto scrapped = makeRef<KRImageElement>();
    scrapped->setSizeAndLocation(NSMakeRect(0, 0, 50, 40));
    book->scrapAreaPage()->addElement(scrapped, false);
    scrapped->fillHole(KRPhotoInfoObject(photos[2]));
    mController->cleanupBook(nullptr);
    Pages got = pages();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "Cover0");
    EXPECT_EQ(got[1], "Cover1");
    EXPECT_EQ(got[2], "Two2-");
    EXPECT_EQ(got[3], "Back-") << "the theme's last design ends the flow";
    EXPECT_EQ(book->pageAtIndex(4), last);
    EXPECT_TRUE(book->scrapAreaPage()->holeElements().empty());
    EXPECT_EQ(str(undo()->undoActionName()), "Clean Up Book");
}

TEST_F(EditorAutoflow, TheCleanUpOfAProjectWithoutPlacedPhotosIsTheAutoflow) {
    project("Slideshow", {"Cover", "Two"}, 3);
    mController->cleanupBook(nullptr);
    EXPECT_EQ(pages(), (Pages{"Cover0", "Two12"}));
}

}  // namespace
