// Print projects reach the program through the book host it installs: the
// library folder (where the theme cache lives) is the start-up's default
// root, and background work shares one operation queue.
#include "AppTestSupport.h"

#include "Book/BookHost.h"
#include "Book/Editor/BookHosts.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Elements/KRMapRegion.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Edit/Adjust/EditHUDController.h"
#include "app/ProgramBookAdjustments.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUndoManager.h"
#include "Upgrade/ArchiveDocument.h"
#include "app/AppServices.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

class BookHostInstallTest : public app_test::AppTest {
protected:
    void SetUp() override { setUpApp(true); }
};

TEST_F(BookHostInstallTest, TheProgramAnswersTheLibraryFolderAndOneQueue)
{
    KRInstallAppServices();
    ASSERT_NE(typeid(BookHost::shared()), typeid(BookHost));
    const std::string root = mHome + "/Pictures/Library.photolibrary";
    ArchiveDocument::setDefaultRootPath(NSString::stringWithUTF8String(root));
    Ref<NSString> answered = BookHost::shared().libraryRootPath();
    ASSERT_TRUE(answered);
    EXPECT_EQ(std::string(answered->UTF8String()), root);
    Ref<NSOperationQueue> queue = BookHost::shared().sharedOperationQueue();
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue, BookHost::shared().sharedOperationQueue());
}

// The places' loader registers the print maps' regions with the program's one registry.
TEST_F(BookHostInstallTest, ThePlacesRegionTableIsTheMapRegionRegistry)
{
    KRInstallAppServices();
    EXPECT_EQ(&BookMapRegionTable(), static_cast<BookMapRegions *>(&KRMapRegionRegistry::shared()));
    EXPECT_EQ(&KRMapRegionRegistry::installed(), &KRMapRegionRegistry::shared());
}

// The editor's adjustment panel is edit mode's Adjust panel: it shows the
// selected photo's values, and its sliders change that photo, one undo step each.
TEST_F(BookHostInstallTest, ThePrintEditorsAdjustmentPanelIsEditModesAdjustPanel)
{
    KRInstallAppServices();
    auto *program = dynamic_cast<ProgramBookAdjustmentPanel *>(&BookAdjustmentPanel::shared());
    ASSERT_NE(program, nullptr);

    Ref<KRBook> book = KRBook::init();
    book->setProductTypeCode(7);
    auto photo = makeRef<KRImageElement>();
    photo->setExposure(1.5f);
    photo->setVibrancy(0.4f);
    book->addPage(KRPage::initWithBook(book.get(), {photo}));
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 600, 400), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    auto view = makeRef<KRBookView>(NSMakeRect(0, 0, 600, 400));
    window->contentView()->addSubview(view);
    auto editor = makeRef<KRBookController>();
    editor->setInstalledBookView(view.get());
    editor->setBook(book.get());
    editor->setCurrentPage(book->pageAtIndex(0), true, false);
    book->pageAtIndex(0)->addToSelection(photo);

    program->showPanel(editor.get());
    editor->_updateImageEditHUD();
    EditHUDController *adjust = program->adjustPanel();
    ASSERT_NE(adjust, nullptr);
    EXPECT_TRUE(adjust->isVisible());
    EXPECT_EQ(program->target(), editor.get());
    EXPECT_FLOAT_EQ(adjust->exposureSlider()->floatValue(), 1.5f);
    EXPECT_FLOAT_EQ(adjust->saturationSlider()->floatValue(), 0.4f);
    EXPECT_TRUE(adjust->useVibrancy());

    // The panel's contrast slider moved: the photo takes its value.
    adjust->contrastSlider()->setCurrentValue(0.25f);
    NSApp->sendAction(SEL("onContrastChanged:"), adjust, id(adjust->contrastSlider()));
    EXPECT_FLOAT_EQ(photo->contrast(), 0.25f);
    ASSERT_TRUE(window->undoManager()->canUndo());
    EXPECT_EQ(std::string(window->undoManager()->undoActionName()->UTF8String()), "Contrast");

    program->closePanel();
    EXPECT_FALSE(adjust->isVisible());
    window->close();
}

// Book albums read their projects through the project model the program installs.
TEST_F(BookHostInstallTest, BookAlbumsOpenTheirProjectsThroughTheProgramsFactory)
{
    KRInstallAppServices();
    ASSERT_NE(typeid(BookProjectFactory::shared()), typeid(BookProjectFactory));
    Ref<KRBook> made = KRBook::init();
    for (int i = 0; i < 2; ++i) made->addPage(KRPage::initWithBook(made.get(), {}));
    auto stored = NSMutableDictionary::dictionary();
    made->encodeWithDictionary(stored, true);
    auto album = makeRef<BookAlbum>();
    album->setBookData(stored);
    auto *read = dynamic_cast<KRBook *>(album->book());
    ASSERT_TRUE(read);
    EXPECT_NE(read, made.get());
    EXPECT_EQ(read->album(), album.get());
    EXPECT_EQ(read->pageCount(), 2u);
    album->prepareForRelease();
}

}  // namespace
