// The print controller's paper side: papers of one floored size under one
// item, the choice written into the shared print info, the required paper's
// tolerance and borderless rule, the sample's aspect, the rect helpers, and
// the paper pop-up refilled from the session the print panel reports.
#include "Print/PrintController.h"

#include "Print/KRPrinter.h"
#include "tests/Print/PrintTestSupport.h"

namespace {

Ref<PMPrinter> printerWith(std::vector<Ref<PMPaper>> papers) {
    auto p = makeRef<PMPrinter>();
    p->mName = "fake";
    std::vector<id> list(papers.begin(), papers.end());
    p->mPapers = NSArray::arrayWithVector(std::move(list));
    p->mPapersRead = true;
    return p;
}

class PrintControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSPrintInfo::setSharedPrintInfo(makeRef<NSPrintInfo>());
        PrintController::resetPrintController();
        controller = PrintController::printController();
        controller->mPaperSizePopup = makeRef<NSPopUpButton>(NSMakeRect(0, 0, 200, 26), false);
        printer = printerWith({PMPaper::paper("iso_a4", "A4", 595.3, 841.9, {36, 18, 36, 18}),
                               PMPaper::paper("iso_a4_bl", "A4 Borderless", 595.9, 841.0, {}),
                               PMPaper::paper("na_letter", "Letter", 612, 792, {36, 18, 36, 18})});
    }
    void TearDown() override { PrintController::resetPrintController(); }
    PrintController *controller = nullptr;
    Ref<PMPrinter> printer;
};

TEST_F(PrintControllerTest, PapersOfOneFlooredSizeShareAnItem) {
    auto menu = controller->_getPapers(nullptr, printer.get());
    ASSERT_EQ(menu->numberOfItems(), 2);
    NSMenuItem *a4 = menu->itemAtIndex(0);
    EXPECT_EQ(a4->title()->UTF8String(), "A4");
    ASSERT_TRUE(a4->hasSubmenu());
    ASSERT_EQ(a4->submenu()->numberOfItems(), 2);
    EXPECT_EQ(a4->submenu()->itemAtIndex(0)->title()->UTF8String(), "A4");
    EXPECT_EQ(a4->submenu()->itemAtIndex(0)->tag(), 0);
    EXPECT_EQ(a4->submenu()->itemAtIndex(1)->title()->UTF8String(), "A4 Borderless");
    EXPECT_EQ(a4->submenu()->itemAtIndex(1)->tag(), 1);
    EXPECT_EQ(menu->itemAtIndex(1)->tag(), 2);
    EXPECT_EQ(controller->_findExistingPaperWithWidth(595.99, 841.5), 0);
    EXPECT_EQ(controller->_findExistingPaperWithWidth(596, 841), -1);
}

// Choosing the group's second paper retitles the group's item and writes the
// paper, its margins and its imageable size into the shared print info.
TEST_F(PrintControllerTest, ChoosingASubmenuPaperRetitlesItsGroup) {
    controller->_getPapers(controller->mPaperSizePopup.get(), printer.get());
    NSPopUpButton *popUp = controller->mPaperSizePopup.get();
    // The print info's Letter was chosen on filling.
    EXPECT_EQ(popUp->titleOfSelectedItem()->UTF8String(), "Letter");
    NSMenuItem *group = popUp->itemAtIndex(0);
    controller->choosePaperSize(Ref<NSMenuItem>(group->submenu()->itemAtIndex(1)));
    EXPECT_EQ(group->title()->UTF8String(), "A4 Borderless");
    EXPECT_EQ(group->tag(), 1);
    EXPECT_EQ(popUp->selectedItem(), group);
    auto info = NSPrintInfo::sharedPrintInfo();
    EXPECT_TRUE(NSEqualSizes(info->paperSize(), NSMakeSize(595.9, 841.0)));
    EXPECT_EQ(info->leftMargin(), 0);
    EXPECT_TRUE(NSEqualSizes(controller->imageableSize(), NSMakeSize(595.9, 841.0)));
    controller->choosePaperSize(Ref<NSMenuItem>(popUp->itemAtIndex(1)));
    EXPECT_EQ(info->leftMargin(), 18);
    EXPECT_EQ(info->topMargin(), 36);
    EXPECT_TRUE(NSEqualSizes(controller->imageableSize(), NSMakeSize(612 - 36, 792 - 72)));
    controller->choosePaperSize("not an item"_ns);  // refused
    EXPECT_TRUE(NSEqualSizes(info->paperSize(), NSMakeSize(612, 792)));
}

// Within 1 point in both directions the requirement is met; borderless also
// needs four zero margins, and then the pop-up is disabled.
TEST_F(PrintControllerTest, RequiredPaperTable) {
    controller->_getPapers(controller->mPaperSizePopup.get(), printer.get());
    struct Case {
        NSSize size;
        bool borderless, unavailable, enabled;
    } cases[] = {
        {{612.99, 792.99}, false, false, true}, {{612.5, 792}, false, false, true},
        {{613, 792}, false, true, true},        {{612, 793}, false, true, true},
        {{595.5, 841.5}, true, false, false},   {{612, 792}, true, true, true},
    };
    for (const auto &c : cases) {
        controller->clearRequiredPaperSize();
        controller->_getPapers(controller->mPaperSizePopup.get(), printer.get());
        controller->setRequiredPaperSize(c.size, c.borderless);
        EXPECT_EQ(controller->requiredPaperUnavailable(), c.unavailable) << c.size.width << " " << c.borderless;
        EXPECT_EQ(controller->mPaperSizePopup->isEnabled(), c.enabled) << c.size.width << " " << c.borderless;
    }
    EXPECT_TRUE(controller->hasRequiredPaperSize(NSMakeSize(595, 841), true));
    EXPECT_FALSE(controller->hasRequiredPaperSize(NSMakeSize(612, 792), true));
    controller->clearRequiredPaperSize();
    EXPECT_FALSE(controller->requiredPaperUnavailable());
    EXPECT_TRUE(controller->mPaperSizePopup->isEnabled());
}

// No paper of the size: US Letter; no Letter either: the first paper.
TEST_F(PrintControllerTest, SelectionFallsBackToLetterThenTheFirstPaper) {
    controller->_getPapers(controller->mPaperSizePopup.get(), printer.get());
    controller->_selectPaperSize(NSMakeSize(100, 100), false);
    EXPECT_EQ(controller->mPaperSizePopup->titleOfSelectedItem()->UTF8String(), "Letter");
    auto noLetter = printerWith({PMPaper::paper("a", "Small", 200, 300, {}), PMPaper::paper("b", "Big", 900, 900, {})});
    controller->_getPapers(controller->mPaperSizePopup.get(), noLetter.get());
    EXPECT_EQ(controller->mPaperSizePopup->titleOfSelectedItem()->UTF8String(), "Small");
}

// A printer that lists no papers: the print info's own.
TEST_F(PrintControllerTest, PrinterWithoutPapersGetsThePrintInfosPapers) {
    auto none = makeRef<PMPrinter>();
    none->mName = "no-such-queue";
    auto menu = controller->_getPapers(nullptr, none.get());
    size_t n = 0;
    const NSPrintInfo::Paper *papers = NSPrintInfo::papers(&n);
    ASSERT_EQ(size_t(menu->numberOfItems()), n);
    EXPECT_EQ(menu->itemAtIndex(0)->title()->UTF8String(), papers[0].title);
}

TEST_F(PrintControllerTest, SessionFromThePanelFillsThePaperPopUp) {
    auto box = makeRef<PrintAccessoryBox>(NSMakeRect(0, 0, 100, 100));
    box->setPrintController(controller);
    auto session = PMCreateSession();
    PMSessionSetCurrentPMPrinter(session.get(), KRPrinter::printerWithName("kr-test"_ns)->printer());
    box->printSessionDidChange(session.get());
    NSPopUpButton *popUp = controller->mPaperSizePopup.get();
    EXPECT_GE(popUp->indexOfItemWithTitle("Executive"_ns), 0);
    EXPECT_GE(popUp->indexOfItemWithTitle("A4"_ns), 0);
    EXPECT_EQ(popUp->titleOfSelectedItem()->UTF8String(), "Letter");
}

// Letter: a = 612 / 792. Shadow 120 x 150 at the origin, sample 100 x 130 at
// (10, 10): shadow width 20 + 130a, sample a(150 - 8) x 142.
TEST_F(PrintControllerTest, SampleTakesThePapersAspect) {
    controller->mSampleView = makeRef<PrintView>(NSMakeRect(10, 10, 100, 130));
    controller->mShadowView = makeRef<NSView>(NSMakeRect(0, 0, 120, 150));
    controller->_updateSampleAspect();
    const double a = 612.0 / 792.0, w = 20 + 130 * a;
    const NSRect shadow = controller->mShadowView->frame(), sample = controller->mSampleView->frame();
    EXPECT_NEAR(shadow.origin.x, -(w - 120) / 2, 1e-4);
    EXPECT_NEAR(shadow.size.width, w, 1e-4);
    EXPECT_NEAR(shadow.size.height, 150, 1e-4);
    EXPECT_NEAR(sample.origin.x, 10, 1e-4);
    EXPECT_NEAR(sample.size.width, a * 142, 1e-4);
    EXPECT_NEAR(sample.size.height, 142, 1e-4);
    auto view = makeRef<NSView>(NSMakeRect(50, 0, 100, 200));
    controller->_resizeView(NSNotification::notificationWithName("NSViewFrameDidChangeNotification"_ns, view));
    EXPECT_NEAR(view->frame().size.width, a * 200, 1e-4);
    EXPECT_NEAR(view->frame().origin.x, 50 - (a * 200 - 100) / 2, 1e-4);
}

TEST(PrintControllerRects, ScaleAndCentreTable) {
    PrintController *controller = PrintController::printController();
    struct Case {
        NSRect r, bounds, scaled;
    } cases[] = {
        {{{5, 5}, {100, 50}}, {{0, 0}, {50, 50}}, {{5, 5}, {50, 25}}},
        {{{0, 0}, {100, 50}}, {{0, 0}, {200, 200}}, {{0, 0}, {100, 50}}},  // larger both ways: unchanged
        {{{0, 0}, {100, 50}}, {{0, 0}, {200, 40}}, {{0, 0}, {80, 40}}},
        {{{0, 0}, {100, 50}}, {{0, 0}, {0, 0}}, {{0, 0}, {100, 50}}},  // empty bounds
    };
    for (const auto &c : cases) EXPECT_TRUE(NSEqualRects(controller->scaleRect(c.r, c.bounds), c.scaled));
    EXPECT_TRUE(NSEqualRects(controller->centerRect(NSMakeRect(0, 0, 10, 20), NSMakeRect(100, 100, 50, 50)),
                             NSMakeRect(120, 115, 10, 20)));
    EXPECT_TRUE(controller->rectIsSquare(NSMakeRect(0, 0, 5, 5)));
    EXPECT_FALSE(controller->rectIsSquare(NSMakeRect(0, 0, 5, 5.0001)));
    EXPECT_TRUE(controller->rectIsPortrait(NSMakeRect(0, 0, 5, 6)));
    EXPECT_FALSE(controller->rectIsPortrait(NSMakeRect(0, 0, 5, 5)));
}

}  // namespace

namespace {

// 3000 pixels into a 4 x 3 inch rect: 750 dpi.
TEST(PrintControllerJPEG, PlanTable) {
    constexpr uint32_t kJPEG = 'JPEG', kTIFF = 'TIFF';
    const NSRect rect = NSMakeRect(10, 10, 288, 216);
    struct Case {
        float maxDPI;
        uint32_t format;
        float rotation;
        NSRect rect;
        bool draw, temporary;
        int w, h;
        bool transpose;
    } cases[] = {
        {200, kJPEG, 0, rect, true, true, 800, 600, false},     // capped at 200 dpi
        {0, kJPEG, 0, rect, true, false, 0, 0, false},          // the file itself
        {1000, kJPEG, 0, rect, true, false, 0, 0, false},       // under the cap
        {0, kTIFF, 0, rect, true, true, 3000, 2250, false},     // re-encoded at its own density
        {1000, kJPEG, 90, rect, true, true, 3000, 2250, true},  // turned: the clip transposed
        {0, kJPEG, 270, rect, true, true, 3000, 2250, true},
        {0, kJPEG, 180, rect, true, true, 3000, 2250, false},
        {200, kJPEG, 0, NSMakeRect(0, 0, 0, 216), false, false, 0, 0, false},
        {200, kJPEG, 0, NSMakeRect(0, 0, NAN, 216), false, false, 0, 0, false},
        {0, kTIFF, 0, NSMakeRect(0, 0, 1, 1e30), false, false, 0, 0, false},  // too many pixels to make
    };
    for (const auto &c : cases) {
        const PrintJPEGPlan plan = PrintController::planJPEGDrawing(c.maxDPI, 3000, c.format, c.rotation, c.rect);
        EXPECT_EQ(plan.draw, c.draw) << c.maxDPI << " " << c.rotation << " " << c.rect.size.width;
        EXPECT_EQ(plan.temporary, c.temporary) << c.maxDPI << " " << c.rotation;
        EXPECT_EQ(plan.maxWidth, c.w) << c.maxDPI << " " << c.rotation;
        EXPECT_EQ(plan.maxHeight, c.h) << c.maxDPI << " " << c.rotation;
        EXPECT_EQ(plan.transposeClip, c.transpose) << c.rotation;
    }
}

}  // namespace
