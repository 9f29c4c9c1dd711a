// The labels over pages whose photo background is empty: placed by hand
// from the page view's frame (centred, lower edge 13 points above its upper
// edge), gone during a live resize and back after it, gone when the page
// no longer asks for a photo.
#include "Book/Editor/Views/KRBookOverlayView.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSImage.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using booktest::generated;

class EditorInstructionLabelsTest : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-booklabels", NSMakeSize(1024, 768)));
        openLibraryOnFreshHome("instruction-labels");
        const std::string pages =
            R"({"PageDesignTag": "Photo", "PageType": "Background", "Elements": [
                {"Class": "KRImageElement", "X": 0, "Y": 0, "Width": 400, "Height": 300}]},
               {"PageDesignTag": "Plain", "PageType": "Background", "Elements": [
                {"Class": "KRPageElement", "X": 50, "Y": 50, "Width": 20, "Height": 20}]},
               {"PageDesignTag": "One", "PageType": "Photo", "HoleCount": 1, "Elements": [
                {"Class": "KRImageElement", "X": 100, "Y": 100, "Width": 80, "Height": 60}]})";
        booktest::writeTheme(generated(), "Labels", R"({"ProductType": "LargeSoftcoverBook"})",
                             R"({"Pages": [)" + pages + "]}");
        mTheme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName("Labels"_ns));
        ASSERT_TRUE(mTheme && mTheme->prototype());
        book->setTemplate(mTheme.get(), true);
        mPage = KRPage::initWithDictionary(
            book_test::plistlibFixture(R"({"PageDesignTag": "One", "Width": 400.0, "Height": 300.0})", folder), book.get());
        book->addPage(mPage);
        mPage->setBackgroundPageDesign("Photo"_ns, nullptr, false);
        ASSERT_TRUE(mPage->hasEmptyPhotoBackground());

        mWindow = makeRef<NSWindow>(NSMakeRect(0, 0, 800, 600), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mView = makeRef<KRBookView>(NSMakeRect(0, 0, 800, 600));
        mWindow->contentView()->addSubview(mView);
        mView->installOverlayView();
        mPageView = makeRef<KRPageView>(NSMakeRect(100, 50, 400, 300));
        mView->addSubview(mPageView);
    }
    void TearDown() override {
        mPageView = nullptr;
        mView = nullptr;
        mWindow = nullptr;
        book->setDB(nullptr);
        KRTemplate::_resetCatalogue();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    NSView *label() { return mView->instructionsForPageView(mPageView.get()); }

    fixtures::VirtualScreenSession mSession;
    Ref<KRTemplate> mTheme;
    Ref<KRPage> mPage;
    Ref<NSWindow> mWindow;
    Ref<KRBookView> mView;
    Ref<KRPageView> mPageView;
};

// Page view (100, 50, 400, 300): the label's lower edge at 50 + 300 + 13 = 363,
// its middle over x = 300.
TEST_F(EditorInstructionLabelsTest, APageAskingForAPhotoGetsItsLabelAboveIt)
{
    mPageView->setPage(mPage.get());
    ASSERT_NE(label(), nullptr);
    EXPECT_EQ(label()->superview(), mView.get());
    const NSRect f = label()->frame();
    EXPECT_EQ(f.origin.y, 363);
    EXPECT_EQ(f.origin.x, std::floor(300 - f.size.width / 2));
    EXPECT_GE(f.size.height, 24 + 10) << "the icon and 5 points above and below";
    EXPECT_GT(f.size.width, 24 + 15) << "the icon, the text and the margins";
    Ref<NSArray> children = mView->subviews();
    EXPECT_EQ(children->lastObject().get(), static_cast<NSObject *>(mView->overlayView())) << "the overlay stays on top";

    // Moved with the page view.
    mPageView->setFrame(NSMakeRect(0, 0, 200, 150));
    mView->updateDisplayForPage(mPage.get());
    EXPECT_EQ(label()->frame().origin.y, 163);
    EXPECT_EQ(label()->frame().origin.x, std::floor(100 - f.size.width / 2));
}

TEST_F(EditorInstructionLabelsTest, TheLabelLeavesDuringALiveResizeAndComesBack)
{
    mPageView->setPage(mPage.get());
    NSView *shown = label();
    ASSERT_NE(shown, nullptr);
    mView->viewWillStartLiveResize();
    EXPECT_EQ(shown->superview(), nullptr);
    EXPECT_EQ(label(), shown) << "kept for reuse";
    mPageView->setFrame(NSMakeRect(200, 100, 400, 300));
    mView->viewDidEndLiveResize();
    EXPECT_EQ(label(), shown);
    EXPECT_EQ(shown->superview(), mView.get());
    EXPECT_EQ(shown->frame().origin.y, 413);
}

TEST_F(EditorInstructionLabelsTest, APageThatAsksForNoPhotoHasNoLabel)
{
    mPageView->setPage(mPage.get());
    Ref<NSView> shown(label());  // kept to see it leave the view
    ASSERT_NE(shown, nullptr);
    mPage->setBackgroundPageDesign("Plain"_ns, nullptr, false);
    ASSERT_FALSE(mPage->hasEmptyPhotoBackground());
    mView->updateDisplayForPage(mPage.get());
    EXPECT_EQ(label(), nullptr);
    EXPECT_EQ(shown->superview(), nullptr);
    // A page view that stops showing a page loses its label too.
    mPage->setBackgroundPageDesign("Photo"_ns, nullptr, false);
    mPageView->setPage(mPage.get());
    ASSERT_NE(label(), nullptr);
    mPageView->setPage(nullptr);
    EXPECT_EQ(label(), nullptr);
    // A page view leaving the book view takes its label along.
    mPageView->setPage(mPage.get());
    shown = label();
    ASSERT_NE(shown, nullptr);
    mPageView->removeFromSuperview();
    EXPECT_EQ(shown->superview(), nullptr);
    EXPECT_EQ(mView->instructionsForPageView(mPageView.get()), nullptr);
}

TEST_F(EditorInstructionLabelsTest, TheLabelShowsTheIconOnADarkPlate)
{
    Ref<NSImage> picture = KRBookView::instructionImage();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(KRBookView::instructionImage().get(), picture.get()) << "made once";
    auto rep = picture->bestRepresentation();
    ASSERT_NE(rep, nullptr);
    // The plate's corner pixel inside the rounding: 0.063 grey at 0.85.
    Ref<NSColor> plate = rep->colorAtX(long(picture->size().width) - 4, long(picture->size().height) / 2);
    EXPECT_NEAR(plate->alphaComponent(), 0.85, 0.02);
    EXPECT_NEAR(plate->redComponent(), 0.063, 0.03);
    Ref<NSColor> corner = rep->colorAtX(0, 0);
    EXPECT_LT(corner->alphaComponent(), 0.85) << "rounded corners";
}

}  // namespace
