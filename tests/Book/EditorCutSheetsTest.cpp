// The cut-sheet menus of the editor over printers the test installs: the
// printer menu and its default, papers of like sizes sharing a submenu, the
// standard photo sizes when a printer has no papers, the photo sizes that
// fit a paper's printable area, the defaults a paper choice writes, and
// the custom size panel's units and refusals.
#include "BookProjectSupport.h"
#include "tests/Book/EditorTestSupport.h"
#include "tests/Book/FakeBookPrinters.h"

#include "Book/Editor/BookHosts.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Project/KRBook.h"

#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/PrintCore/PrintCore.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using book_test::ns;
using booktest::FakePrinter;
using booktest::FakePrinters;
using booktest::Paper;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

// The menu as text: "title" per item, "title[a|b]" for a submenu, "-" for a separator.
std::string outline(NSMenu *menu)
{
    std::string out;
    for (NSInteger i = 0; i < menu->numberOfItems(); ++i) {
        NSMenuItem *item = menu->itemAtIndex(i);
        if (!out.empty()) out += ", ";
        if (item->isSeparatorItem()) {
            out += "-";
            continue;
        }
        out += str(item->title());
        if (NSMenu *sub = item->submenu()) out += "[" + outline(sub) + "]";
    }
    return out;
}

class EditorCutSheets : public ::testing::Test, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        booktest::home().apply();
        booktest::home().clear();
        for (const char *key : {"LastPrinter", "LastPaper", "LastPaperName", "ZentaMetricUnits"})
            NSUserDefaults::standardUserDefaults()->removeObjectForKey(ns(key));
        ASSERT_TRUE(mSession.begin("krt-bookcutsheets", NSMakeSize(1024, 768)));
        BookPrinters::setShared(&mPrinters);
        KRBookController::_resetCutSheetPrinting();
        makeEditorWindow();
    }
    void TearDown() override {
        closeEditorWindow();
        BookPrinters::setShared(nullptr);
        KRBookController::_resetCutSheetPrinting();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    void printer(const char *name, bool isDefault, std::vector<Paper> papers) {
        mPrinters.printers.push_back(std::make_shared<FakePrinter>(name, isDefault, std::move(papers)));
    }
    std::string photoSizes() { return outline(mController->cutSheetPhotoSizePopup()->menu()); }
    NSString *defaultString(const char *key) {
        mHeld = NSUserDefaults::standardUserDefaults()->stringForKey(ns(key));
        return mHeld.get();
    }

    fixtures::VirtualScreenSession mSession;
    FakePrinters mPrinters;
    Ref<NSString> mHeld;
};

TEST_F(EditorCutSheets, ThePrinterMenuChoosesTheDefaultPrinter) {
    printer("Office", false, {{"Letter", 612, 792, 18}});
    printer("Studio", true, {{"A4", 595, 842, 18}});
    mController->_populatePrinterMenu();
    EXPECT_EQ(outline(mController->cutSheetThemePrinterPopup()->menu()), "Office, Studio");
    EXPECT_EQ(str(mController->cutSheetThemePrinterLabel()->stringValue()), "Printer:");
    ASSERT_TRUE(KRBookController::currentPrinter());
    EXPECT_EQ(str(KRBookController::currentPrinter()->name()), "Studio");
    EXPECT_EQ(str(defaultString("LastPrinter")), "Studio");
    EXPECT_EQ(str(defaultString("LastPaperName")), "A4") << "its only paper was chosen";
    EXPECT_EQ(mPrinters.asked, (std::vector<std::string>{"A4"}));
    EXPECT_EQ(KRBookController::cutSheetPaperSize().width, 595);
    // The printable area is now the printer's.
    const NSRect area = KRBookController::printAreaOfPageWithSize(NSMakeSize(100, 200));
    EXPECT_EQ(area.origin.x, 9);
    EXPECT_EQ(area.size.height, 182);
}

TEST_F(EditorCutSheets, WithoutPrintersTheGenericOneIsOffered) {
    mController->_populatePrinterMenu();
    EXPECT_EQ(outline(mController->cutSheetThemePrinterPopup()->menu()), str(KRBookLocalized("CSNoPrinterName")));
    ASSERT_TRUE(KRBookController::currentPrinter());
    EXPECT_EQ(str(KRBookController::currentPrinter()->name()), "Generic");
    // A printer without papers offers the standard photo sizes as papers, unsorted.
    EXPECT_EQ(outline(mController->paperSizeMenu()), "Wallet, 3 × 5, 4 × 6, 5 × 7, 8 × 10, 11 × 14, -, Custom…");
    EXPECT_EQ(KRBookController::cutSheetPaperSize().width, 180);
    EXPECT_EQ(KRBookController::cutSheetPaperSize().height, 252);
    EXPECT_EQ(outline(mController->cutSheetThemePaperTypePopup()->menu()), "Standard");
}

// A sheet cancelled after the first printer was chosen puts back no printer
// but keeps the paper: the paper menu then offers the standard sizes.
TEST_F(EditorCutSheets, APaperKeptWithoutItsPrinterGivesTheStandardSizes) {
    KRBookController::_saveCutSheetPrinting();
    printer("Studio", true, {{"A4", 595, 842, 18}});
    mController->_populatePrinterMenu();
    ASSERT_TRUE(KRBookController::currentPaper());
    KRBookController::_restoreCutSheetPrinting();
    ASSERT_FALSE(KRBookController::currentPrinter());
    mController->_populatePaperSizeMenu(nullptr);
    EXPECT_EQ(outline(mController->paperSizeMenu()), "Wallet, 3 × 5, 4 × 6, 5 × 7, 8 × 10, 11 × 14, -, Custom…");
    EXPECT_EQ(KRBookController::cutSheetPaperSize().width, 180);
    EXPECT_EQ(KRBookController::cutSheetPaperSize().height, 252);
}

TEST_F(EditorCutSheets, LikePapersShareASubmenu) {
    struct Case {
        std::vector<Paper> papers;
        const char *menu;
    } cases[] = {
        // B is 0.03 from A, C equals A: A and B share, C stands alone (B and C differ).
        {{{"Alpha", 612, 792, 0}, {"Bb", 612.03, 792, 0}, {"Cee", 612, 792, 0}}, "Bb[Alpha, Bb], Cee, -, Custom…"},
        // Three of exactly one size: one submenu titled by the shortest name.
        {{{"Letter Plus", 612, 792, 0}, {"Ltr", 612, 792, 0}, {"US Letter", 612, 792, 0}},
         "Ltr[Letter Plus, Ltr, US Letter], -, Custom…"},
        // Unlike papers are sorted by title.
        {{{"Tabloid", 792, 1224, 0}, {"A4", 595, 842, 0}}, "A4, Tabloid, -, Custom…"},
        // A paper of no number stops the list: the standard sizes follow what was added.
        {{{"Odd", 612, NAN, 0}}, "Wallet, 3 × 5, 4 × 6, 5 × 7, 8 × 10, 11 × 14, -, Custom…"},
    };
    for (const Case &c : cases) {
        mPrinters.printers.clear();
        printer("P", true, c.papers);
        mController->_populatePrinterMenu();
        EXPECT_EQ(outline(mController->paperSizeMenu()), c.menu);
    }
}

TEST_F(EditorCutSheets, APaperChoiceWritesItsDefaultsAndOffersThePhotoSizesThatFit) {
    printer("P", true, {{"Letter", 612, 792, 18}, {"Borderless Letter", 612, 792.02, 0}});
    NSUserDefaults::standardUserDefaults()->setObject(id(ns("Borderless Letter")), ns("LastPaperName"));
    mController->_populatePrinterMenu();
    // The printer change forgot the last paper: the group's first paper is taken.
    EXPECT_EQ(outline(mController->paperSizeMenu()), "Letter[Letter, Borderless Letter], -, Custom…");
    EXPECT_EQ(str(defaultString("LastPaperName")), "Letter");
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey(ns("LastPaper")), 0);
    // 18-point margins print 576 x 756: 8 x 10 (576 x 720) is exactly as wide and does not fit turned.
    EXPECT_EQ(photoSizes(), "Standard, -, Wallet, 3 × 5, 4 × 6, 5 × 7, -, Custom…");
    EXPECT_EQ(KRBookController::cutSheetPhotoRect().origin.x, 18) << "the printable area";
    EXPECT_EQ(KRBookController::cutSheetPhotoRect().size.width, 576);

    mController->cutSheetPhotoSizePopup()->selectItemAtIndex(4);  // 4 x 6
    mController->selectPhotoSize(nullptr);
    EXPECT_EQ(KRBookController::cutSheetPhotoRect().size.width, 288);
    NSMenu *group = mController->paperSizeMenu()->itemAtIndex(0)->submenu();
    ASSERT_TRUE(group);
    mController->selectPaperSize(id(group->itemAtIndex(1)));
    // Borderless: the printable area covers the paper, and 8 x 10 fits.
    EXPECT_EQ(photoSizes(), "Borderless, -, Wallet, 3 × 5, 4 × 6, 5 × 7, 8 × 10, -, Custom…");
    EXPECT_EQ(str(mController->cutSheetPhotoSizePopup()->titleOfSelectedItem()), "4 × 6") << "the size chosen before";
    EXPECT_EQ(KRBookController::cutSheetPhotoRect().size.height, 432);
    EXPECT_NEAR(KRBookController::cutSheetPaperSize().height, 792.02, 1e-3);
    EXPECT_EQ(str(defaultString("LastPaperName")), "Borderless Letter");
    EXPECT_EQ(mController->cutSheetThemePaperSizePopup()->selectedItem(), mController->paperSizeMenu()->itemAtIndex(0))
        << "the item that carries the submenu shows";
}

TEST_F(EditorCutSheets, CustomSizesChangeUnitsAndRefuseImpossibleSizes) {
    mController->customUnitPopup()->selectItemAtIndex(0);
    EXPECT_FLOAT_EQ(mController->_customSizeConversionFactor(), 72);
    mController->customSizeWidth()->setDoubleValue(8.5);
    mController->customSizeHeight()->setDoubleValue(11);
    mController->customUnitPopup()->selectItemAtIndex(1);
    mController->customSizeUnitChanged(nullptr);
    EXPECT_NEAR(mController->customSizeWidth()->doubleValue(), 8.5 * 72 / 28.346, 1e-4);
    EXPECT_NEAR(mController->customSizeHeight()->doubleValue(), 11 * 72 / 28.346, 1e-4);
    EXPECT_FLOAT_EQ(mController->currentCustomUnitFactor(), 28.346f);
    const NSSize points = mController->_bookSizeFromCustomSize();
    EXPECT_NEAR(points.width, 612, 1e-3);
    EXPECT_NEAR(points.height, 792, 1e-3);

    // A typed paper of 4 x 6 inches, no photo on the page: taken as typed; the paper is named in whole units.
    mController->customUnitPopup()->selectItemAtIndex(0);
    mController->customSizeWidth()->setDoubleValue(6);
    mController->customSizeHeight()->setDoubleValue(4.7);
    mController->selectCustomPaperSize(nullptr);
    EXPECT_EQ(KRBookController::cutSheetPaperSize().width, 432);
    auto *paper = kr_cast<PMPaper>(KRBookController::currentPaper().get());
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->mID, "custom");
    EXPECT_EQ(paper->mName, "6 x 4");
    EXPECT_NEAR(paper->mWidth, 4.7 * 72, 1e-3) << "the smaller side is the width";
    EXPECT_EQ(paper->mHeight, 432);

    // Zero, negative, not a number and more than 36 inches change nothing.
    for (double bad : {0.0, -3.0, double(NAN), 37.0}) {
        mController->customSizeWidth()->setDoubleValue(bad);
        mController->selectCustomPaperSize(nullptr);
        EXPECT_EQ(KRBookController::cutSheetPaperSize().width, 432) << bad;
    }
    KRBookController::setCutSheetPaperSize(NSMakeSize(0, 0));
    KRBookController::setCutSheetPhotoRect(NSMakeRect(0, 0, NAN, 10));
    EXPECT_EQ(KRBookController::cutSheetPaperSize().width, 432);
}

// A unit item of no points (tag 0) counts as inches, so no size is divided by zero.
TEST_F(EditorCutSheets, AUnitOfNoPointsCountsAsInches) {
    mController->customUnitPopup()->addItemWithTitle("None"_ns);
    mController->customUnitPopup()->lastItem()->setTag(0);
    mController->customUnitPopup()->selectItemAtIndex(2);
    EXPECT_FLOAT_EQ(mController->_customSizeConversionFactor(), 72);
    const NSSize units = mController->_customSizeFromBookSize(NSMakeSize(612, 792));
    EXPECT_FLOAT_EQ(units.width, 8.5);
    EXPECT_FLOAT_EQ(units.height, 11);
}

// The printing-system paper of a typed size: named by its whole units
// (fractions cut off), the smaller side its width, no margins, of no printer.
TEST_F(EditorCutSheets, ACustomPaperIsAPaperOfNoPrinterNamedInWholeUnits) {
    struct Case {
        int unit;
        double width, height;
        const char *name;
        double paperWidth, paperHeight;
    } cases[] = {
        {0, 8.5, 11, "8 x 11", 612, 792},
        {0, 11, 8.5, "11 x 8", 612, 792},  // landscape: the name keeps the typed order
        {1, 20.5, 29.7, "20 x 29", 20.5 * 28.346, 29.7 * 28.346},
        {0, 4.99, 4.99, "4 x 4", 4.99 * 72, 4.99 * 72},
    };
    for (const Case &c : cases) {
        mController->customUnitPopup()->selectItemAtIndex(c.unit);
        mController->customSizeWidth()->setDoubleValue(c.width);
        mController->customSizeHeight()->setDoubleValue(c.height);
        mController->selectCustomPaperSize(nullptr);
        auto *paper = kr_cast<PMPaper>(KRBookController::currentPaper().get());
        ASSERT_TRUE(paper) << c.name;
        EXPECT_EQ(str(PMPaperGetID(paper)), "custom");
        EXPECT_EQ(str(PMPaperGetName(paper)), c.name);
        EXPECT_NEAR(PMPaperGetWidth(paper), c.paperWidth, 1e-3) << c.name;
        EXPECT_NEAR(PMPaperGetHeight(paper), c.paperHeight, 1e-3) << c.name;
        PMPaperMargins m{1, 1, 1, 1};
        ASSERT_EQ(PMPaperGetMargins(paper, &m), kPMNoError);
        EXPECT_EQ(m.top + m.left + m.bottom + m.right, 0) << c.name;
    }
}

}  // namespace
