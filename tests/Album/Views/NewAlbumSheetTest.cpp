// The new-album sheet over a converted sample library: which kinds are
// offered for which current album, the suggested names and a name of one's
// own across kind changes, the OK button's rules, and OK handing the album,
// the slideshow or the embedded smart-album editor's album over, all driven
// by injected clicks and keys on the virtual screen.
#include "Album/Views/AddAlbum.h"

#include "Album/AlbumMgr.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Host : public AddAlbumHost, public SmartAlbumViewController {
public:
    Album *currentAlbum() override { return current; }
    AlbumMgr *albumMgr() override { return mgr; }
    ImageDB *library() override { return db; }
    SmartAlbumViewController *smartAlbumController() override { return this; }
    Ref<NSString> suggestedAlbumName() override { return "untitled album 3"_ns; }
    Ref<NSString> suggestedSlideshowName() override { return "Slideshow 2"_ns; }
    void CreateNewAlbum(const Ref<NSString> &name, bool fromSelection) override {
        made.push_back("album " + std::string(name->UTF8String()) + (fromSelection ? " selection" : ""));
    }
    void createSlideshow(Album *album, bool useSelection, const Ref<NSString> &name) override {
        made.push_back("slideshow " + std::string(name->UTF8String()) + (useSelection ? " selection" : "") +
                       (album == current ? " of current" : ""));
    }
    void installAlbum(Album *album, NSInteger, bool) override {
        mgr->addAlbum(album, nullptr);
        made.push_back("smart album " + std::string(album->name()->UTF8String()));
    }
    Album *current = nullptr;
    AlbumMgr *mgr = nullptr;
    ImageDB *db = nullptr;
    std::vector<std::string> made;
};

class AddAlbumTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("add-album-sheet", NSMakeSize(1024, 768)));
        mScreen = mSession.screen;
        openLibrary(3);
        host.mgr = mgr;
        host.db = db;
        mAlbum = makeRef<Album>();
        db->beginWriteTransaction();
        mAlbum->setKey(db->nextKeyAndIncrement());
        mAlbum->setDB(db);
        mAlbum->setName("Trip"_ns);
        mgr->addAlbum(mAlbum, nullptr);
        db->endTransaction();
        host.current = mAlbum.get();
        mWindow = makeRef<NSWindow>(NSMakeRect(100, 100, 700, 500), NSTitledWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mWindow->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        if (sheet && sheet->panel() && sheet->panel()->isVisible()) sheet->cancel(nullptr);
        KRVirtualScreen::drain();
        sheet = nullptr;
        mWindow = nullptr;
        mAlbum = nullptr;
        AlbumSampleLibraryTest::TearDown();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    AddAlbum *show(bool selection = false, bool locked = false) {
        sheet = Ref<AddAlbum>(AddAlbum::showOnWindow(mWindow.get(), selection, locked, &host));
        KRVirtualScreen::drain();
        return sheet.get();
    }
    NSToolbarItem *item(const char *identifier) {
        Ref<NSArray> items = sheet->panel()->toolbar()->items();
        for (NSUInteger i = 0; i < items->count(); ++i) {
            auto it = kr_cast<NSToolbarItem>(items->objectAtIndex(i));
            if (it->itemIdentifier()->isEqualToString(NSSTR(identifier))) return it.get();
        }
        return nullptr;
    }
    void clickItem(const char *identifier) {
        NSToolbar *toolbar = sheet->panel()->toolbar();
        Ref<NSArray> items = toolbar->items();
        NSInteger index = static_cast<NSInteger>(items->indexOfObject(item(identifier)));
        NSView *bar = toolbar->barView();
        const NSRect r = static_cast<KRWindowToolbarView *>(bar)->rectOfItemAtIndex(index);
        const NSPoint p = bar->convertPointToView(NSMakePoint(NSMidX(r), NSMidY(r)), nullptr);
        mScreen->click(bar->window()->convertBaseToScreen(p));
        KRVirtualScreen::drain();
    }
    void click(NSView *view) {
        mScreen->click(KRVirtualScreen::screenCenterOfView(view));
        KRVirtualScreen::drain();
    }
    void typeInto(NSView *field, const std::string &text) {
        click(field);
        mScreen->key("a", 0, NSCommandKeyMask);
        if (text.empty()) mScreen->key("\x7f");
        else mScreen->type(text);
        KRVirtualScreen::drain();
    }

    fixtures::VirtualScreenSession mSession;
    KRVirtualScreen *mScreen = nullptr;
    Ref<NSWindow> mWindow;
    Ref<Album> mAlbum;
    Host host;
    // Held, so that the test can look at a sheet that has ended (an ended
    // sheet's controller lets itself go).
    Ref<AddAlbum> sheet;
};

}  // namespace

TEST_F(AddAlbumTest, TheToolbarOffersTheKindsInOrderAndSlideshowsOnlyForAPlainAlbumOfThisLibrary) {
    show();
    Ref<NSArray> items = sheet->panel()->toolbar()->items();
    std::vector<std::string> ids;
    for (NSUInteger i = 0; i < items->count(); ++i)
        ids.push_back(kr_cast<NSToolbarItem>(items->objectAtIndex(i))->itemIdentifier()->UTF8String());
    EXPECT_EQ(ids, (std::vector<std::string>{"Album", "SmartAlbum", "Nimbo", "Slideshow", "Book", "Card", "Calendar"}));
    EXPECT_EQ(sheet->panel()->toolbar()->selectedItemIdentifier()->UTF8String(), "Album");
    EXPECT_EQ(item("Album")->tag(), 1);
    EXPECT_EQ(item("Calendar")->tag(), 5);
    EXPECT_EQ(item("Nimbo")->label()->length(), 0u);  // no publishing plug-in
    EXPECT_TRUE(item("Slideshow")->isEnabled());
    for (const char *unset : {"Nimbo", "Book", "Card", "Calendar"}) EXPECT_FALSE(item(unset)->isEnabled()) << unset;
    sheet->cancel(nullptr);
    KRVirtualScreen::drain();

    // A book, a slideshow or the trash as the current album, an album of
    // another library, or none: no slideshow.
    struct Case {
        const char *what;
        uint64_t group;
        bool otherLibrary, none;
    } cases[] = {{"book", kBookGroup, false, false},
                 {"slideshow", kSlideshowGroup, false, false},
                 {"trash", kTrashGroup, false, false},
                 {"other library", 0, true, false},
                 {"none", 0, false, true}};
    for (const Case &c : cases) {
        auto album = makeRef<Album>();
        if (c.group) album->setGroup(c.group);
        album->setDB(c.otherLibrary ? nullptr : db);
        host.current = c.none ? nullptr : album.get();
        show();
        EXPECT_FALSE(sheet->allowProducts()) << c.what;
        EXPECT_FALSE(item("Slideshow")->isEnabled()) << c.what;
        EXPECT_TRUE(item("SmartAlbum")->isEnabled()) << c.what;
        sheet->cancel(nullptr);
        KRVirtualScreen::drain();
    }
}

TEST_F(AddAlbumTest, SuggestedNamesFollowTheKindAndATypedNameIsKept) {
    show();
    EXPECT_EQ(sheet->mAlbumNameText->stringValue()->UTF8String(), "untitled album 3");
    clickItem("Slideshow");
    EXPECT_EQ(sheet->activeTypeTag(), 6);
    EXPECT_EQ(sheet->panel()->contentView(), sheet->mSlideshowView.get());
    EXPECT_EQ(sheet->mSlideshowNameText->stringValue()->UTF8String(), "Slideshow 2");
    clickItem("SmartAlbum");
    EXPECT_EQ(SmartAlbumInfo::sharedEditor()->nameText()->UTF8String(),
              mgr->uniqueNameFromString(StringUtil::localizedString("UntitledAlbum"_ns))->UTF8String());
    EXPECT_EQ(SmartAlbumInfo::sharedEditor()->criteriaCount(), 1u);
    clickItem("Album");
    EXPECT_EQ(sheet->panel()->contentView(), sheet->mAlbumView.get());
    // A name of one's own stays in its field and no suggestion replaces it.
    typeInto(sheet->mAlbumNameText, "Mine");
    sheet->mSlideshowNameText->setStringValue(""_ns);
    clickItem("Slideshow");
    EXPECT_EQ(sheet->mSlideshowNameText->stringValue()->length(), 0u);
    EXPECT_EQ(sheet->mAlbumNameText->stringValue()->UTF8String(), "Mine");
    // A disabled kind is not chosen.
    clickItem("Book");
    EXPECT_EQ(sheet->activeTypeTag(), 6);
}

TEST_F(AddAlbumTest, AnEmptyNameDisablesOKAndTheLockedSwitchStaysAsGiven) {
    show(true, true);
    EXPECT_FALSE(sheet->mAlbumUseSelectedButton->isEnabled());
    EXPECT_EQ(sheet->mAlbumUseSelectedButton->state(), NSOnState);
    EXPECT_TRUE(sheet->mSlideshowUseSelectedButton->isEnabled());
    typeInto(sheet->mAlbumNameText, "");
    EXPECT_FALSE(sheet->mAlbumOKButton->isEnabled());
    EXPECT_FALSE(sheet->controlTextShouldEndEditing(sheet->mAlbumNameText));
    typeInto(sheet->mAlbumNameText, "x");
    EXPECT_TRUE(sheet->mAlbumOKButton->isEnabled());
    EXPECT_TRUE(sheet->controlTextShouldEndEditing(sheet->mAlbumNameText));
    click(sheet->mAlbumOKButton);
    EXPECT_EQ(host.made, std::vector<std::string>{"album x selection"});
}

TEST_F(AddAlbumTest, OKHandsTheChosenKindOver) {
    show();
    clickItem("Slideshow");
    click(sheet->mSlideshowUseSelectedButton);
    typeInto(sheet->mSlideshowNameText, "Beach show");
    click(sheet->mSlideshowOKButton);
    EXPECT_FALSE(sheet->panel()->isVisible());
    EXPECT_EQ(host.made, std::vector<std::string>{"slideshow Beach show selection of current"});

    // The smart album: the embedded editor's own OK ends the sheet, and the
    // editor makes and installs the album with its rows' conditions.
    host.made.clear();
    show();
    clickItem("SmartAlbum");
    SmartAlbumInfo *editor = SmartAlbumInfo::sharedEditor();
    typeInto(editor->mAlbumNameText, "Smart one");
    click(editor->rows()[0]->mAddCriteriaButton);
    EXPECT_EQ(editor->criteriaCount(), 2u);
    click(editor->mOKButton);
    EXPECT_FALSE(sheet->panel()->isVisible());
    EXPECT_EQ(host.made, std::vector<std::string>{"smart album Smart one"});
    EXPECT_EQ(editor->window(), nullptr);  // the borrowed content went back

    // Cancel makes nothing.
    host.made.clear();
    show();
    click(sheet->mAlbumCancelButton);
    EXPECT_TRUE(host.made.empty());
}
