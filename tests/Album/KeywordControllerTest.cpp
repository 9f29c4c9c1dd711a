// The keyword window on the virtual screen: its layout and table, giving and
// taking keywords with undo and redo, deleting keywords (asked only when
// photos carry them), and the keyword cell's geometry and drawing.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumKeywords.h"
#include "Album/KeywordController.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/CoreGraphics.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <set>
#include <string>

namespace {

using Titles = std::set<std::string>;

// The main window's part: a selection, an undo manager and the library.
class FakeOwner : public KeywordWindowOwner {
public:
    std::vector<KRPhotoInfo *> selection;
    Ref<NSUndoManager> undo = makeRef<NSUndoManager>();
    ImageDB *db = nullptr;
    KRPhotoList *currentSelectionPhotoList() override {
        KRPhotoList *list = KRPhotoListNew();
        for (KRPhotoInfo *p : selection) KRPhotoListAddPhoto(list, p);
        return list;
    }
    NSUndoManager *documentUndoManager() override { return undo.get(); }
    Ref<NSDictionary> stateDictionary() override { return NSDictionary::dictionary(); }
    ImageDB *library() override { return db; }
};

class KeywordWindowTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        screen = fixtures::startVirtualScreen(NSMakeSize(1024, 768));
        openLibrary(3);
        owner.db = db;
        keywords = AlbumKeywordManager::managerOf(db);
        ASSERT_TRUE(keywords);
        controller = KeywordController::initWithKeywordMgr(keywords, &owner);
        // The sample photos start without keywords.
        db->beginWriteTransaction();
        for (int i = 0; i < 3; ++i) photo(i)->setKeywordsFromArray(NSArray::array(), false, false);
        db->endTransaction();
    }
    void TearDown() override {
        controller->close();
        controller = nullptr;
        AlbumSampleLibraryTest::TearDown();
        fixtures::stopVirtualScreen();
    }
    KRPhotoInfo *photo(int i) { return db->photoForKey(photos[size_t(i)]); }
    Ref<Keyword> keyword(const char *title) {
        db->beginWriteTransaction();
        Ref<Keyword> k = keywords->findOrAddKeywordByString(ns(title));
        db->endTransaction();
        return k;
    }
    Titles titlesOf(int i) {
        Titles out;
        db->beginTransaction();
        if (Ref<NSArray> ks = photo(i)->keywordObjects())
            for (const id &k : *ks) out.insert(kr_cast<Keyword>(k)->stringValue()->UTF8String());
        db->endTransaction();
        return out;
    }
    void select(std::initializer_list<int> indexes) {
        owner.selection.clear();
        for (int i : indexes) owner.selection.push_back(photo(i));
    }

    KRVirtualScreen *screen = nullptr;
    FakeOwner owner;
    KeywordMgr *keywords = nullptr;
    Ref<KeywordController> controller;
};

}  // namespace

TEST_F(KeywordWindowTest, TheWindowIsAFloatingPanelListingTheKeywords) {
    keyword("Beach");
    NSWindow *window = controller->window();
    ASSERT_TRUE(window);
    auto *panel = kr_cast<NSPanel>(window);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isFloatingPanel());
    EXPECT_EQ(window->delegate(), static_cast<NSObject *>(controller.get()));
    NSTableView *table = controller->keywordTable();
    ASSERT_TRUE(table);
    ASSERT_TRUE(controller->searchResultText());
    EXPECT_EQ(table->rowHeight(), 42);
    ASSERT_EQ(table->tableColumns()->count(), 1u);
    EXPECT_TRUE(kr_cast<KeywordCell>(kr_cast<NSTableColumn>(table->tableColumns()->objectAtIndex(0))->dataCell()));
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(), NSInteger(keywords->count()));
    // The favourite keyword's row is its icon; the others are their titles.
    Titles shown;
    bool favourite = false;
    for (NSInteger row = 0; row < table->numberOfRows(); ++row) {
        auto value = kr_cast<NSString>(controller->tableViewObjectValueForTableColumn(table, nullptr, row));
        ASSERT_TRUE(value);
        favourite = favourite || value->isEqualToString("_Favorite_"_ns);
        shown.insert(value->UTF8String());
    }
    EXPECT_TRUE(favourite);
    EXPECT_TRUE(shown.count("Beach"));
    controller->showWindow(nullptr);
    KRVirtualScreen::drain();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller->windowWillReturnUndoManager(window), owner.undo.get());
    EXPECT_EQ(window->undoManager(), owner.undo.get());
}

TEST_F(KeywordWindowTest, TheFrameOutlivesTheWindow) {
    const NSRect moved = NSMakeRect(120, 140, 260, 380);
    controller->window()->setFrame(moved, false);
    controller->close();
    auto again = makeRef<KeywordController>(keywords, &owner);
    EXPECT_TRUE(NSEqualRects(again->window()->frame(), moved));
    again->close();
}

TEST_F(KeywordWindowTest, AssigningKeepsWhatAPhotoHasAndUndoAndRedoSwapTheKeywords) {
    Ref<Keyword> beach = keyword("Beach"), sea = keyword("Sea");
    select({0});
    controller->assignKeywordsToSelectedImages(NSArray::arrayWithObjects(id(beach)));
    EXPECT_EQ(titlesOf(0), Titles{"Beach"});
    // A title in another case is the same keyword: photo 0 keeps its keywords.
    select({0, 1});
    auto upper = Keyword::initWithKey(beach->key(), "BEACH"_ns, nullptr);
    controller->assignKeywordsToSelectedImages(NSArray::arrayWithObjects(id(upper), id(sea)));
    EXPECT_EQ(titlesOf(0), (Titles{"Beach", "Sea"}));
    EXPECT_EQ(titlesOf(1), (Titles{"Beach", "Sea"}));
    EXPECT_EQ(owner.undo->undoActionName()->UTF8String(), std::string("Add Keyword"));
    owner.undo->undo();
    EXPECT_EQ(titlesOf(0), Titles{"Beach"});
    EXPECT_EQ(titlesOf(1), Titles{});
    owner.undo->redo();
    EXPECT_EQ(titlesOf(0), (Titles{"Beach", "Sea"}));
    EXPECT_EQ(titlesOf(1), (Titles{"Beach", "Sea"}));
}

TEST_F(KeywordWindowTest, RemovingIsUndoneAndTellsTheDefaults) {
    Ref<Keyword> beach = keyword("Beach"), sea = keyword("Sea");
    select({0, 1});
    controller->assignKeywordsToSelectedImages(NSArray::arrayWithObjects(id(beach), id(sea)));
    int told = 0;
    id observer = NSNotificationCenter::defaultCenter()->addObserverForName("UserDefaultsChanged"_ns, nullptr,
                                                                           [&](NSNotification *) { ++told; });
    select({1});
    controller->removeKeywordsFromSelectedImages(NSArray::arrayWithObjects(id(beach)));
    EXPECT_EQ(titlesOf(0), (Titles{"Beach", "Sea"}));
    EXPECT_EQ(titlesOf(1), Titles{"Sea"});
    EXPECT_EQ(owner.undo->undoActionName()->UTF8String(), std::string("Remove Keyword"));
    owner.undo->undo();
    EXPECT_EQ(titlesOf(1), (Titles{"Beach", "Sea"}));
    EXPECT_EQ(told, 1);
    owner.undo->redo();
    EXPECT_EQ(titlesOf(1), Titles{"Sea"});
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(KeywordWindowTest, DeletingAsksOnlyWhenPhotosCarryTheKeywords) {
    Ref<Keyword> beach = keyword("Beach");
    keyword("Unused");
    select({0, 2});
    controller->assignKeywordsToSelectedImages(NSArray::arrayWithObjects(id(beach)));
    // No photo has it: deleted at once, nothing asked.
    controller->deleteKeywords(NSArray::arrayWithObjects(id("Unused"_ns)));
    EXPECT_EQ(keywords->findKeywordByString("Unused"_ns), NSNotFound);
    EXPECT_TRUE(screen->scriptFinished());
    // Two photos have it: Escape cancels, Return deletes.
    screen->script([] { return NSApp->modalWindow() != nullptr; }, "alert shown");
    screen->scriptKey("\x1b", KRKeyCodeEscape);
    controller->deleteKeywords(NSArray::arrayWithObjects(id("Beach"_ns)));
    EXPECT_TRUE(screen->scriptFinished());
    EXPECT_NE(keywords->findKeywordByString("Beach"_ns), NSNotFound);
    EXPECT_EQ(titlesOf(0), Titles{"Beach"});
    screen->script([] { return NSApp->modalWindow() != nullptr; }, "alert shown");
    screen->scriptKey("\r", KRKeyCodeReturn);
    controller->deleteKeywords(NSArray::arrayWithObjects(id("Beach"_ns)));
    EXPECT_TRUE(screen->scriptFinished());
    EXPECT_EQ(keywords->findKeywordByString("Beach"_ns), NSNotFound);
    EXPECT_EQ(titlesOf(0), Titles{});
    EXPECT_EQ(titlesOf(2), Titles{});
    // Undo gives the photos their keyword back, found or added again by its title.
    owner.undo->undo();
    EXPECT_NE(keywords->findKeywordByString("Beach"_ns), NSNotFound);
    EXPECT_EQ(titlesOf(0), Titles{"Beach"});
    EXPECT_EQ(titlesOf(2), Titles{"Beach"});
}

// Geometry by hand: a 100 x 42 frame at (10, 20), a 16 x 16 icon, a text 14 high.
TEST_F(KeywordWindowTest, TheCellPlacesItsIconAndTextAndDrawsTheSelection) {
    auto cell = makeRef<KeywordCell>();
    ASSERT_TRUE(cell->icon()) << "the \"favbutton\" image";
    EXPECT_TRUE(cell->isEditable());
    EXPECT_EQ(KeywordCell::desiredHeight(), 42);
    const NSRect frame = NSMakeRect(10, 20, 100, 42);
    NSPoint origin = cell->iconOriginForCell(frame, NSMakeSize(16, 16));
    EXPECT_EQ(origin.x, 11);
    EXPECT_EQ(origin.y, 20 + 21 + 8);
    NSRect text = cell->textFrameForCell(frame, NSMakeSize(50, 14));
    EXPECT_EQ(text.origin.x, 30);
    EXPECT_EQ(text.origin.y, 20 + 21 - 7 - 1);
    EXPECT_EQ(text.size.width, 80);
    EXPECT_EQ(text.size.height, 38);
    cell->setStringValue("Beach"_ns);
    EXPECT_FALSE(cell->drawIcon());
    cell->setStringValue("_Favorite_"_ns);
    EXPECT_TRUE(cell->drawIcon());

    // Drawn into a view of a window: the selected cell fills with the selected-control colour.
    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 120, 60), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    class CellView : public NSView {
    public:
        using NSView::NSView;
        Ref<KeywordCell> cell;
        void drawRect(NSRect) override { cell->drawWithFrame(bounds(), this); }
    };
    auto view = makeRef<CellView>(NSMakeRect(0, 0, 120, 60));
    view->cell = cell;
    cell->setStringValue("Beach"_ns);
    cell->setState(NSOnState);
    window->setContentView(view);
    window->orderFront(nullptr);
    // ARGB at a corner of the frame, away from the text.
    auto corner = [&] {
        window->display();
        CGImageRef image = window->copyBackingImage();
        std::vector<uint8_t> argb(4, 0);
        KRImageGetPixelARGB(image, 2, CGImageGetHeight(image) - 3, argb.data());
        CGImageRelease(image);
        return argb;
    };
    EXPECT_EQ(corner(), (std::vector<uint8_t>{255, 181, 213, 255}));  // (0.71, 0.835, 1)
    EXPECT_TRUE(NSEqualRects(cell->frame(), view->bounds()));
    cell->setState(NSOffState);
    view->setNeedsDisplay(true);
    EXPECT_EQ(corner(), (std::vector<uint8_t>{255, 255, 255, 255}));

    // Editing puts the editor over the text and takes it away again.
    auto editor = makeRef<NSTextView>(NSMakeRect(0, 0, 10, 10));
    cell->editWithFrame(view->bounds(), view.get(), editor.get(), nullptr, nullptr);
    EXPECT_EQ(cell->editor(), editor.get());
    EXPECT_EQ(editor->superview(), static_cast<NSView *>(view.get()));
    EXPECT_EQ(editor->string()->UTF8String(), std::string("Beach"));
    cell->endEditing();
    EXPECT_FALSE(editor->superview());
    EXPECT_FALSE(cell->editor());
    window->orderOut(nullptr);
}

// The search field narrows the table to the keywords whose titles hold its
// text, case ignored; the result text counts them against all.
TEST_F(KeywordWindowTest, TheSearchFieldNarrowsTheTable) {
    keyword("Beach");
    keyword("beach house");
    keyword("Sea");
    ASSERT_TRUE(controller->window());
    NSSearchField *field = controller->searchField();
    ASSERT_TRUE(field);
    const NSInteger all = controller->numberOfRowsInTableView(controller->keywordTable());
    EXPECT_EQ(NSUInteger(all), keywords->count());
    EXPECT_EQ(std::string(controller->searchResultText()->stringValue()->UTF8String()), "");
    struct Case {
        const char *text;
        Titles shown;
    } cases[] = {{"BEACH", {"Beach", "beach house"}}, {"h H", {"beach house"}}, {"sea", {"Sea"}}, {"zz", {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        field->setStringValue(ns(c.text));
        field->sendAction(field->action(), field->target());
        NSTableView *table = controller->keywordTable();
        Titles shown;
        for (NSInteger row = 0; row < table->numberOfRows(); ++row)
            shown.insert(kr_cast<NSString>(controller->tableViewObjectValueForTableColumn(table, nullptr, row))->UTF8String());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(std::string(controller->searchResultText()->stringValue()->UTF8String()),
                  std::to_string(c.shown.size()) + " of " + std::to_string(all) + " keywords");
    }
    controller->setSearchString(""_ns);
    EXPECT_EQ(controller->keywordTable()->numberOfRows(), all);
}

namespace {

// A window's view taking dropped keywords, and a table whose rows leave as text.
class KeywordDropView : public NSView, public NSDraggingDestination {
public:
    using NSView::NSView;
    NSDragOperation draggingEntered(NSDraggingInfo *) override { return NSDragOperationCopy; }
    bool performDragOperation(NSDraggingInfo *info) override {
        titles = kr_cast<NSArray>(info->draggingPasteboard()->propertyListForType(KeywordPboardType));
        text = info->draggingPasteboard()->stringForType(NSStringPboardType);
        return true;
    }
    Ref<NSArray> titles;
    Ref<NSString> text;
};

class TextRows : public NSObject, public NSTableViewDataSource {
public:
    NSInteger numberOfRowsInTableView(NSTableView *) override { return 1; }
    id tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger) override { return "text"_ns; }
    bool tableViewWriteRows(NSTableView *, NSArray *, NSPasteboard *pasteboard) override {
        pasteboard->declareTypes(NSArray::arrayWithObject(Ref<NSString>(NSStringPboardType)), nullptr);
        return pasteboard->setString(" Dunes \n\nSunset\n"_ns, NSStringPboardType);
    }
};

}  // namespace

// Keyword rows dragged out carry their titles; text dragged in becomes keywords.
TEST_F(KeywordWindowTest, KeywordsAreDraggedOutAsTitlesAndTextDroppedInBecomesKeywords) {
    keyword("Beach");
    keyword("Sea");
    controller->setSearchString("ea"_ns);  // both shown
    NSWindow *window = controller->window();
    controller->showWindow(nullptr);
    NSTableView *table = controller->keywordTable();
    ASSERT_EQ(table->numberOfRows(), 2);
    auto other = makeRef<NSWindow>(NSMakeRect(600, 100, 300, 300), NSTitledWindowMask, NSBackingStoreBuffered, false);
    auto drop = makeRef<KeywordDropView>(NSMakeRect(20, 20, 200, 200));
    drop->registerForDraggedTypes(NSArray::arrayWithObject(Ref<NSString>(KeywordPboardType)));
    other->contentView()->addSubview(drop);
    other->makeKeyAndOrderFront(nullptr);
    window->makeKeyAndOrderFront(nullptr);
    window->display();
    other->display();
    auto rowPoint = [](NSTableView *t, NSInteger row) {
        const NSRect r = t->convertRectToView(t->rectOfRow(row), nullptr);
        return t->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r)));
    };
    auto dragFromTo = [&](NSPoint from, NSPoint to) {
        screen->mouseDown(from);
        screen->mouseMove(NSMakePoint(from.x + 20, from.y), true);
        screen->mouseMove(to, true);
        screen->mouseUp(to);
        KRVirtualScreen::drain();
    };
    dragFromTo(rowPoint(table, 1), KRVirtualScreen::screenCenterOfView(drop.get()));
    ASSERT_TRUE(drop->titles);
    const std::string second = kr_cast<NSString>(controller->tableViewObjectValueForTableColumn(table, nullptr, 1))->UTF8String();
    ASSERT_EQ(drop->titles->count(), 1u);
    EXPECT_EQ(std::string(kr_cast<NSString>(drop->titles->objectAtIndex(0))->UTF8String()), second);
    EXPECT_EQ(std::string(drop->text->UTF8String()), second);
    EXPECT_EQ(controller->draggedRow(), 1);

    // Text from another table: its lines, trimmed, become keywords.
    auto rows = makeRef<TextRows>();
    auto source = makeRef<NSTableView>(NSMakeRect(0, 0, 200, 100));
    source->addTableColumn(makeRef<NSTableColumn>("t"_ns));
    source->setDataSource(rows.get());
    other->contentView()->addSubview(source);
    other->display();
    window->display();
    const NSUInteger before = keywords->count();
    dragFromTo(rowPoint(source.get(), 0), KRVirtualScreen::screenCenterOfView(table));
    EXPECT_EQ(keywords->count(), before + 2);
    EXPECT_NE(keywords->findKeywordByString("Dunes"_ns), NSNotFound);
    EXPECT_NE(keywords->findKeywordByString("Sunset"_ns), NSNotFound);
    other->close();
}

TEST_F(KeywordWindowTest, TypingAKeywordsShortcutInTheWindowGivesItToTheSelectedPhotos) {
    Ref<Keyword> beach = keyword("Beach");
    keyword("Sea");
    db->beginWriteTransaction();
    ASSERT_TRUE(beach->_setShortcut("b"_ns));
    db->endTransaction();
    select({0, 2});
    controller->showWindow(nullptr);
    NSWindow *window = controller->window();
    window->makeKeyAndOrderFront(nullptr);
    window->makeFirstResponder(controller->keywordTable());
    KRVirtualScreen::drain();
    screen->key("s");  // no keyword's shortcut
    screen->key("b");
    KRVirtualScreen::drain();
    EXPECT_EQ(titlesOf(0), Titles{"Beach"});
    EXPECT_EQ(titlesOf(1), Titles{});
    EXPECT_EQ(titlesOf(2), Titles{"Beach"});
    EXPECT_EQ(owner.undo->undoActionName()->UTF8String(), std::string("Add Keyword"));
}
