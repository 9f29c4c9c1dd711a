// The editor's selection, clipboard and delete command: the photos of the
// selected frames, copying elements as a property list of their dictionaries
// (read back by python's plistlib), pasting them as new selected elements in
// one undo step, ordinary text pasting nothing, cutting and deleting.
#include "BookElementFakes.h"
#include "BookProjectSupport.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookOverlayView.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "model/KRSelectionList.h"
#include "Album/Album.h"
#include "model/KRPhotoList.h"

#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "ui/controls/KRToolbarItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

class EditorSelectionTest : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-bookselection", NSMakeSize(1024, 768)));
        openLibrary("editor-selection");
        first = addPhoto(42, 3000, 2000);
        second = addPhoto(43, 2000, 3000);
        auto a = makeRef<KRImageElement>(), b = makeRef<KRImageElement>(), empty = makeRef<KRImageElement>();
        book->addPage(KRPage::initWithBook(book.get(), {a, makeRef<KRTextElement>(), b, empty}));
        book->addPage(KRPage::initWithBook(book.get(), {}));
        a->fillHole(KRPhotoInfoObject(first));
        b->fillHole(KRPhotoInfoObject(second));
        mWindow = makeRef<NSWindow>(NSMakeRect(0, 0, 600, 400), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mView = makeRef<KRBookView>(NSMakeRect(0, 0, 600, 400));
        mWindow->contentView()->addSubview(mView);
        editor = makeRef<KRBookController>();
        editor->setInstalledBookView(mView.get());
        editor->setBook(book.get());
        editor->setCurrentPage(book->pageAtIndex(0), true, false);
        NSPasteboard::generalPasteboard()->declareTypes(NSArray::array(), nullptr);
    }
    void TearDown() override {
        editor = nullptr;
        mView = nullptr;
        mWindow = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    KRPage *page() { return editor->currentPage(); }
    KRPageElement *element(size_t i) { return page()->elements().at(i).get(); }
    void select(size_t i) { page()->addToSelection(Ref<KRPageElement>(element(i))); }
    std::vector<uint32_t> photoKeys() {
        KRSelectionList *list = editor->retrieveSelection();
        std::vector<uint32_t> keys;
        for (int32_t i = 0; i < KRSelectionListCount(list); ++i)
            keys.push_back(static_cast<KRPhotoInfo *>(KRSelectionListSelectableAtIndex(list, i))->key());
        KRSelectionListDelete(list);
        return keys;
    }
    std::vector<std::string> classes() {
        std::vector<std::string> out;
        for (const auto &e : page()->elements()) out.push_back(e->className()->UTF8String());
        return out;
    }
    NSUndoManager *undo() { return mWindow->undoManager(); }

    fixtures::VirtualScreenSession mSession;
    Ref<NSWindow> mWindow;
    Ref<KRBookView> mView;
    Ref<KRBookController> editor;
    KRPhotoInfo *first = nullptr, *second = nullptr;
};

TEST_F(EditorSelectionTest, TheSelectionIsThePhotosOfTheSelectedFramesInOrder)
{
    select(1);  // the text box
    EXPECT_TRUE(photoKeys().empty());
    editor->clearSelection(true);
    select(2);
    select(3);  // an empty frame
    select(0);
    EXPECT_EQ(photoKeys(), (std::vector<uint32_t>{43, 42}));
    EXPECT_EQ(photoKeys(), (std::vector<uint32_t>{43, 42})) << "each call a list of its own";
    page()->removeFromSelection(Ref<KRPageElement>(element(2)));
    EXPECT_EQ(photoKeys(), (std::vector<uint32_t>{43, 42})) << "kept until the selection is cleared";
    editor->clearSelection(true);
    EXPECT_EQ(photoKeys(), (std::vector<uint32_t>{42}));
}

TEST_F(EditorSelectionTest, SelectAllTakesTheFramesAndSelectNoneEmptiesTheSelection)
{
    editor->selectAll();
    ASSERT_EQ(page()->selection().size(), 3u) << "the text box is not among them";
    EXPECT_EQ(photoKeys(), (std::vector<uint32_t>{42, 43}));
    editor->selectNone();
    EXPECT_TRUE(page()->selection().empty());
    EXPECT_FALSE(element(0)->isSelected());
    EXPECT_TRUE(photoKeys().empty()) << "the cached photos went with the selection";
}

// A frame turned into an alternate keeps its photo and place; twice in a row
// offers the first frame's dictionary again.
TEST_F(EditorSelectionTest, AnAlternateTakesTheFramesPlacePhotoAndSelection)
{
    auto wide = NSMutableDictionary::dictionary(), tall = NSMutableDictionary::dictionary();
    makeRef<KRImageElement>()->encodeWithDictionary(wide);
    wide->setObject("Wide"_ns, "ElementName"_ns);
    makeRef<KRImageElement>()->encodeWithDictionary(tall);
    tall->setObject("Tall"_ns, "ElementName"_ns);
    KRPageElement *old = element(0);
    old->setAlternateElements(NSArray::arrayWithObjects(id(wide), id(tall)));
    select(0);
    auto item = makeRef<NSMenuItem>();
    item->setRepresentedObject(tall);
    editor->changeSelectedElementToAlternate(item);
    KRPageElement *made = element(0);
    ASSERT_NE(made, old);
    EXPECT_EQ(KRPhotoInfoFromObject(made->photoInfo()), first);
    ASSERT_EQ(page()->selection().size(), 1u);
    EXPECT_EQ(page()->selection()[0].get(), made);
    Ref<NSArray> offered = made->alternateElements();
    ASSERT_EQ(offered->count(), 2u);
    EXPECT_TRUE(offered->objectAtIndex(0)->isEqual(id(wide)));
    item->setRepresentedObject(offered->objectAtIndex(1));  // back to the first frame
    editor->changeSelectedElementToAlternate(item);
    EXPECT_EQ(KRPhotoInfoFromObject(element(0)->photoInfo()), first);
    EXPECT_EQ(element(0)->alternateElements()->count(), 2u);
}

TEST_F(EditorSelectionTest, CopiedElementsAreAPropertyListOfTheirDictionaries)
{
    Ref<NSPasteboard> board = NSPasteboard::generalPasteboard();
    board->declareTypes(NSArray::arrayWithObject(NSStringPboardType.str()), nullptr);
    board->setString("before"_ns, NSStringPboardType.str());
    editor->copy(nullptr);  // nothing selected: the pasteboard stays
    Ref<NSString> kept = board->stringForType(NSStringPboardType.str());
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::string(kept->UTF8String()), "before");

    select(2);
    select(1);
    editor->copy(nullptr);
    const std::string path = folder + "/copied.plist";
    Ref<NSData> copied = board->dataForType(NSStringPboardType.str());
    ASSERT_TRUE(copied) << "the property list reads as its XML";
    ASSERT_TRUE(copied->writeToFile(NSString::stringWithUTF8String(path), true));
    const std::string read = book_test::commandOutput(
        "python3 -c \"import plistlib; a = plistlib.load(open('" + path +
        "', 'rb')); print(len(a), ' '.join(d['Class'] for d in a), a[0].get('Image'))\"");
    EXPECT_EQ(read, "2 KRImageElement KRTextElement 43\n");
}

TEST_F(EditorSelectionTest, PastingAddsTheCopiesSelectedInOneUndoStep)
{
    select(0);
    select(2);
    editor->copy(nullptr);
    editor->setCurrentPage(book->pageAtIndex(1), false, false);
    editor->paste(nullptr);
    ASSERT_EQ(page()->elements().size(), 2u);
    ASSERT_EQ(page()->selection().size(), 2u);
    EXPECT_EQ(page()->selection()[0].get(), element(0));
    EXPECT_EQ(page()->selection()[1].get(), element(1));
    EXPECT_EQ(KRPhotoInfoFromObject(element(1)->photoInfo()), second);
    undo()->undo();
    EXPECT_TRUE(page()->elements().empty());
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(EditorSelectionTest, OrdinaryTextPastesNothing)
{
    Ref<NSPasteboard> board = NSPasteboard::generalPasteboard();
    for (const char *text : {"Hello from another program", "", "(\n)"}) {
        board->declareTypes(NSArray::arrayWithObject(NSStringPboardType.str()), nullptr);
        board->setString(NSString::stringWithUTF8String(text), NSStringPboardType.str());
        editor->paste(nullptr);
        EXPECT_EQ(page()->elements().size(), 4u) << text;
        EXPECT_FALSE(undo()->canUndo()) << text;
    }
}

TEST_F(EditorSelectionTest, CutAndDeleteTakeTheSelectedElementsAwayAndUndoBringsThemBack)
{
    const std::vector<std::string> before = classes();
    select(1);
    editor->cut(nullptr);
    EXPECT_EQ(page()->elements().size(), 3u);
    EXPECT_TRUE(page()->selection().empty());
    EXPECT_TRUE(NSPasteboard::generalPasteboard()->propertyListForType(NSStringPboardType.str()));
    undo()->undo();
    EXPECT_EQ(classes(), before);

    NSUndoManager::eventBegan();
    select(0);
    select(2);
    editor->trashAction(nullptr);
    NSUndoManager::eventEnded();
    EXPECT_EQ(page()->elements().size(), 2u);
    undo()->undo();
    EXPECT_EQ(classes(), before);
    EXPECT_EQ(KRPhotoInfoFromObject(element(0)->photoInfo()), first);
    EXPECT_FALSE(undo()->canUndo()) << "the page and the scrap page were one step";

    editor->trashAction(nullptr);  // nothing selected on a page
    EXPECT_EQ(classes(), before);
}

}  // namespace

namespace {

// The text filler: fields the user must fill, or all of them, take the placeholder text.
TEST_F(EditorSelectionTest, TheTextFillerFillsTheFieldsItIsAskedFor)
{
    auto mustFill = makeRef<KRTextElement>(), given = makeRef<KRTextElement>();
    for (KRTextElement *e : {mustFill.get(), given.get()}) e->setSizeAndLocation(NSMakeRect(0, 0, 120, 40));
    mustFill->setRequiresUserEdit(true);
    given->setRequiresUserEdit(false);
    book->addPage(KRPage::initWithBook(book.get(), {mustFill, given}));
    // The start of what a box holds (the box keeps as much as fits).
    auto start = [](KRTextElement *e, size_t n) {
        return e->rawText() ? std::string(e->rawText()->UTF8String()).substr(0, n) : "(nil)";
    };
    const std::string before = start(given.get(), 200);
    const std::string opening = "Lorem ipsum dolor sit";

    editor->fillUserTextFields(nullptr);
    EXPECT_EQ(start(mustFill.get(), opening.size()), opening);
    EXPECT_EQ(start(given.get(), 200), before);

    // A string on the pasteboard goes first, with one space.
    Ref<NSPasteboard> board = NSPasteboard::generalPasteboard();
    board->declareTypes(NSArray::arrayWithObject(NSStringPboardType.str()), nullptr);
    board->setString("Sunny"_ns, NSStringPboardType.str());
    editor->fillAllTextFields(nullptr);
    EXPECT_EQ(start(given.get(), 11), "Sunny Lorem");
    EXPECT_EQ(start(mustFill.get(), 11), "Sunny Lorem");

    // The default's text stands in for the paragraph.
    board->declareTypes(NSArray::array(), nullptr);
    NSUserDefaults::standardUserDefaults()->setObject("Hello there"_ns, "BookDefaultText"_ns);
    editor->fillAllTextFields(nullptr);
    EXPECT_EQ(start(given.get(), 11), "Hello there");
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("BookDefaultText"_ns);
}

}  // namespace

namespace {

// Photos taken out of the project's album come back with undo and go again with redo.
TEST_F(EditorSelectionTest, RemovedPhotosComeBackWithUndo)
{
    auto owner = makeRef<BookAlbum>();
    book->setAlbum(owner.get());
    owner->addWithArray({42, 43});
    KRPhotoList *taken = KRPhotoListNew();
    KRPhotoListAddPhoto(taken, first);
    editor->registerUndoForRemovePhotosFromAlbum(taken);
    KRPhotoListDelete(taken);  // the entry keeps a copy
    owner->removeWithArray({42});
    ASSERT_EQ(owner->photoKeys(), (std::vector<Key>{43}));
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(std::string(undo()->undoActionName()->UTF8String()), "Delete Photo");
    undo()->undo();
    std::vector<Key> keys = owner->photoKeys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<Key>{42, 43}));
    ASSERT_TRUE(undo()->canRedo());
    undo()->redo();
    EXPECT_EQ(owner->photoKeys(), (std::vector<Key>{43}));
    undo()->undo();
    EXPECT_EQ(owner->photoKeys().size(), 2u);
    // No list records nothing.
    editor->registerUndoForRemovePhotosFromAlbum(nullptr);
    EXPECT_TRUE(undo()->canRedo());
    undo()->redo();
    EXPECT_EQ(owner->photoKeys().size(), 1u);
    Ref<KRBook> other = KRBook::init();
    other->addPage(KRPage::initWithBook(other.get(), {}));
    // Another project in the editor: the entry is dropped and the album stays.
    editor->setBook(other.get());
    editor->setCurrentPage(other->pageAtIndex(0), true, false);
    undo()->undo();
    EXPECT_EQ(owner->photoKeys(), (std::vector<Key>{43}));
}

}  // namespace

namespace {

// The element adjust slider serves a selection whose first element holds a photo.
TEST_F(EditorSelectionTest, TheElementSliderFollowsTheFirstSelectedElement)
{
    auto slider = KRToolbarItem::checkboxItemWithLabel("Adjust"_ns, 0, nullptr, nullptr, SEL(), nullptr);
    editor->setElementAdjustToolbarItem(slider);
    struct Case {
        std::vector<size_t> selection;
        bool enabled;
    };
    // 0 and 2 hold photos, 1 is text, 3 an empty frame.
    for (const Case &c : {Case{{0}, true}, Case{{1, 0}, false}, Case{{3}, false}, Case{{2, 1}, true}, Case{{}, false}}) {
        page()->clearSelection();
        for (size_t i : c.selection) select(i);
        editor->selectionChanged(false);
        EXPECT_EQ(slider->isEnabled(), c.enabled) << c.selection.size();
    }
    // Clearing the cached selection with the toolbar follows the page's selection too.
    select(0);
    editor->clearSelection(true);
    EXPECT_TRUE(slider->isEnabled());
    page()->clearSelection();
    editor->clearSelection(false);
    EXPECT_TRUE(slider->isEnabled());
    editor->clearSelection(true);
    EXPECT_FALSE(slider->isEnabled());
}

}  // namespace

namespace {

// Emptying the selected frames keeps the frames and sends their photos to the
// scrap page of unplaced photos; one undo step puts them back in the frames
// and takes them off the scrap page.
TEST_F(EditorSelectionTest, EmptyingFramesKeepsThemAndSendsTheirPhotosToTheScrapPage)
{
    const std::vector<std::string> before = classes();
    select(0);
    select(2);
    NSUndoManager::eventBegan();
    editor->makeHolesForSelectedElements(nullptr);
    NSUndoManager::eventEnded();
    EXPECT_EQ(classes(), before);
    EXPECT_EQ(element(0)->photoInfo(), nullptr);
    EXPECT_EQ(element(2)->photoInfo(), nullptr);
    std::vector<uint32_t> scrapped;
    for (const auto &e : book->scrapAreaPage()->elements())
        if (KRPhotoInfo *p = e->holeElement() ? KRPhotoInfoFromObject(e->holeElement()->photoInfo()) : nullptr)
            scrapped.push_back(p->key());
    std::sort(scrapped.begin(), scrapped.end());
    EXPECT_EQ(scrapped, (std::vector<uint32_t>{42, 43}));
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(std::string(undo()->undoActionName()->UTF8String()), "Delete Photo");
    undo()->undo();
    EXPECT_EQ(KRPhotoInfoFromObject(element(0)->photoInfo()), first);
    EXPECT_EQ(KRPhotoInfoFromObject(element(2)->photoInfo()), second);
    size_t unplaced = 0;
    for (const auto &e : book->scrapAreaPage()->elements())
        if (e->holeElement() && e->holeElement()->photoInfo()) ++unplaced;
    EXPECT_EQ(unplaced, 0u) << "the photos are placed again, not also unplaced";
    EXPECT_FALSE(undo()->canUndo()) << "the page and the scrap page were one step";
}

}  // namespace

namespace {

// Clearing the editor's selection takes the alignment guides off the overlay.
TEST_F(EditorSelectionTest, ClearingTheSelectionClearsTheAlignmentGuides)
{
    mView->installOverlayView();
    KRBookOverlayView *overlay = mView->overlayView();
    ASSERT_NE(overlay, nullptr);
    KRPageElementEdges hints;
    hints.left = 40;
    hints.top = 120;
    overlay->drawAlignmentHints(hints);
    ASSERT_EQ(overlay->currentAlignmentHints().left, 40);
    editor->clearSelection(false);
    EXPECT_EQ(overlay->currentAlignmentHints().left, 0);
    EXPECT_EQ(overlay->currentAlignmentHints().top, 0);
}

}  // namespace
