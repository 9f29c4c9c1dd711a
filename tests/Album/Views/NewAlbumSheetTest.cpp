// The new-album sheet over a converted sample library: which kinds are
// offered for which current album, the suggested names and a name of one's
// own across kind changes, the OK button's rules, and OK handing the album,
// the slideshow, the embedded smart-album editor's album, a product with the
// theme picked in the borrowed picker, or a web album over; the borrowed
// views going back to their owners. All driven by injected clicks and keys
// on the virtual screen.
#include "Album/Views/AddAlbum.h"

#include "Album/AlbumMgr.h"
#include "Album/AlbumPublishing.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A print project editor's theme panel: its content view is a picker of two
// themes, with its own Cancel and OK (Return) when asked.
struct ThemePanel {
    explicit ThemePanel(CGFloat height, bool ownButtons = false) {
        panel = makeRef<NSPanel>(NSMakeRect(0, 0, 420, height), NSTitledWindowMask, NSBackingStoreBuffered, false);
        panel->setReleasedWhenClosed(false);
        picker = panel->contentView();
        for (int i = 0; i < 2; ++i) {
            auto b = makeRef<NSButton>(NSMakeRect(10 + 200 * i, 10, 180, 20));
            b->setButtonType(NSRadioButton);
            b->setTitle(i == 0 ? "Classic"_ns : "Modern"_ns);
            picker->addSubview(b);
            themes[i] = b.get();
        }
        if (!ownButtons) return;
        for (int i = 0; i < 2; ++i) {
            auto b = makeRef<NSButton>(NSMakeRect(220 + 100 * i, 40, 90, 28));
            b->setTitle(i == 0 ? "Cancel"_ns : "OK"_ns);
            b->setAction(SEL(i == 0 ? "cancel:" : "ok:"));
            if (i == 1) b->setKeyEquivalent("\r"_ns);
            picker->addSubview(b);
            (i == 0 ? cancel : ok) = b.get();
        }
    }
    std::string picked() const {
        for (NSButton *b : themes)
            if (b->state() == NSOnState) return b->title()->UTF8String();
        return "none";
    }
    Ref<NSPanel> panel;
    Ref<NSView> picker;
    NSButton *themes[2] = {};
    NSButton *cancel = nullptr, *ok = nullptr;
    int resets = 0;
};

// The publishing plug-in's settings controller: a settings view with an
// advanced part that can be shown.
class PublishController : public AddAlbumPublishController {
public:
    PublishController() {
        view = makeRef<NSView>(NSMakeRect(0, 0, 420, 100));
        advanced = makeRef<NSView>(NSMakeRect(0, 0, 420, 64));
    }
    NSView *settingsView() override { return view.get(); }
    NSView *advancedSettingsView() override { return advanced.get(); }
    bool advancedSettingsShown() override { return showAdvanced; }
    void setSetting(const id &value, const Ref<NSString> &key) override {
        auto text = kr_cast<NSString>(value);
        settings[key->UTF8String()] = text ? text->UTF8String() : "<nil>";
    }
    void endSettings(NSInteger code) override { ended.push_back(code); }
    void takeSettingsViewBack() override { viewBackOutsideSheet = !view->superview(); ++takenBack; }
    Ref<NSView> view, advanced;
    bool showAdvanced = false;
    std::map<std::string, std::string> settings;
    std::vector<NSInteger> ended;
    bool viewBackOutsideSheet = false;
    int takenBack = 0;
};

class AccountServices : public AlbumPublishServices {
public:
    void openNimboPrefPane() override { ++opened; }
    int opened = 0;
};

// Looks published to the web album item.
class PublishedLook : public Album {
public:
    bool isPublished() const override { return true; }
};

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
    ThemePanel *themes(NSInteger kind) {
        switch (kind) {
        case kAddAlbumBook: return &book;
        case kAddAlbumCard: return &card;
        case kAddAlbumCalendar: return &calendar;
        default: return nullptr;
        }
    }
    NSPanel *productThemePanel(NSInteger kind) override {
        ThemePanel *t = withEditor ? themes(kind) : nullptr;
        return t ? t->panel.get() : nullptr;
    }
    void resetProductThemePanel(NSInteger kind) override { ++themes(kind)->resets; }
    Ref<NSString> suggestedProductNameForKind(NSInteger kind) override {
        const char *names[] = {"", "", "", "Trip Book", "Trip Card", "Trip Calendar"};
        return kind >= kAddAlbumBook && kind <= kAddAlbumCalendar ? NSSTR(names[kind]) : nullptr;
    }
    void _makeNewBookComplete(NSWindow *sheet, NSInteger code, void *context) override {
        made.push_back(product("book complete", sheet, code, context));
    }
    void _getNewCalendarSettings(NSWindow *sheet, NSInteger code, void *context) override {
        made.push_back(product("calendar settings", sheet, code, context));
    }
    static bool pickerBack(const ThemePanel &t) {
        return t.panel->contentView() == t.picker.get() && t.picker->window() == t.panel.get();
    }
    std::string product(const char *what, NSWindow *sheet, NSInteger code, void *context) {
        std::string panel = "other";
        for (NSInteger kind : {kAddAlbumBook, kAddAlbumCard, kAddAlbumCalendar})
            if (sheet == themes(kind)->panel.get())
                panel = std::string(kind == kAddAlbumBook ? "book" : kind == kAddAlbumCard ? "card" : "calendar") +
                        " panel, " + themes(kind)->picked() +
                        (pickerBack(*themes(kind)) ? ", picker back" : "");
        auto *name = static_cast<NSString *>(context);
        return std::string(what) + " " + std::to_string(code) + " " + (name ? name->UTF8String() : "<nil>") + " (" +
               panel + ")";
    }
    Ref<NSString> publishToolbarLabel() override { return withPlugin ? "Gallery"_ns : nullptr; }
    Ref<NSString> publishToolbarTooltip() override { return withPlugin ? "Publish to the gallery"_ns : nullptr; }
    std::shared_ptr<AddAlbumPublishController> publishNetAlbumsEmbedded(const Ref<NSString> &service,
                                                                        NSWindow *sheet) override {
        published.push_back(std::string(service->UTF8String()) + (sheet ? " embedded" : ""));
        if (!withPlugin) return nullptr;
        publish = std::make_shared<PublishController>();
        return publish;
    }
    bool withEditor = true, withPlugin = false;
    ThemePanel book{90}, card{120}, calendar{40};
    std::shared_ptr<PublishController> publish;
    std::vector<std::string> published;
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
    // The pane's button with the action.
    static NSButton *button(NSView *pane, const char *action) {
        Ref<NSArray> views = pane->subviews();
        for (NSUInteger i = 0; i < views->count(); ++i)
            if (auto b = kr_cast<NSButton>(views->objectAtIndex(i)); b && b->action() == SEL(action)) return b.get();
        return nullptr;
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

TEST_F(AddAlbumTest, TheToolbarOffersTheKindsInOrderAndProductsOnlyForAPlainAlbumOfThisLibrary) {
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
    for (const char *kind : {"Album", "SmartAlbum", "Nimbo", "Slideshow", "Book", "Card", "Calendar"})
        EXPECT_TRUE(item(kind)->isEnabled()) << kind;
    sheet->cancel(nullptr);
    KRVirtualScreen::drain();

    // A book, a slideshow or the trash as the current album, an album of
    // another library, or none: no slideshow, book, card or calendar, and
    // a click on one chooses nothing.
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
        for (const char *product : {"Slideshow", "Book", "Card", "Calendar"})
            EXPECT_FALSE(item(product)->isEnabled()) << c.what << " " << product;
        EXPECT_TRUE(item("SmartAlbum")->isEnabled()) << c.what;
        EXPECT_TRUE(item("Nimbo")->isEnabled()) << c.what;
        clickItem("Book");
        EXPECT_EQ(sheet->activeTypeTag(), 1) << c.what;
        EXPECT_EQ(sheet->panel()->contentView(), sheet->mAlbumView.get()) << c.what;
        sheet->cancel(nullptr);
        KRVirtualScreen::drain();
    }

    // A published current album: no web album of it.
    auto published = makeRef<PublishedLook>();
    published->setDB(db);
    host.current = published.get();
    show();
    EXPECT_FALSE(item("Nimbo")->isEnabled());
    EXPECT_TRUE(item("Book")->isEnabled());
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

TEST_F(AddAlbumTest, AProductPaneShowsTheEditorsThemePickerAndOKHandsNameAndThemeOver) {
    struct Case {
        const char *identifier;
        NSInteger tag;
        Ref<NSView> AddAlbum::*pane;
        NSTextField *AddAlbum::*name;
        NSView *AddAlbum::*picker;
        const char *suggested, *typed;
        CGFloat paneHeight;  // 160 with a 60-point slot, the slot replaced by the picker's height
        const char *made;
    } cases[] = {
        {"Book", kAddAlbumBook, &AddAlbum::mBookView, &AddAlbum::mBookNameText, &AddAlbum::mBookPickerView,
         "Trip Book", "Summer", 190, "book complete 1 Summer (book panel, Modern, picker back)"},
        {"Card", kAddAlbumCard, &AddAlbum::mCardView, &AddAlbum::mCardNameText, &AddAlbum::mCardPickerView,
         "Trip Card", "Thanks", 220, "book complete 1 Thanks (card panel, Modern, picker back)"},
        {"Calendar", kAddAlbumCalendar, &AddAlbum::mCalendarView, &AddAlbum::mCalendarNameText,
         &AddAlbum::mCalendarPickerView, "Trip Calendar", "Year", 140,
         "calendar settings 1 Year (calendar panel, Modern, picker back)"},
    };
    for (const Case &c : cases) {
        host.made.clear();
        show();
        ThemePanel &themes = *host.themes(c.tag);
        NSView *pane = (sheet.get()->*c.pane).get();
        NSTextField *name = sheet.get()->*c.name;
        clickItem(c.identifier);
        EXPECT_EQ(sheet->activeTypeTag(), c.tag) << c.identifier;
        EXPECT_EQ(sheet->panel()->contentView(), pane) << c.identifier;
        EXPECT_EQ(pane->frame().size.height, c.paneHeight) << c.identifier;
        EXPECT_EQ(themes.picker->superview(), sheet.get()->*c.picker) << c.identifier;
        EXPECT_EQ(themes.resets, 1) << c.identifier;
        // The suggested album name gave way to the product's.
        EXPECT_EQ(name->stringValue()->UTF8String(), std::string(c.suggested)) << c.identifier;
        click(themes.themes[1]);
        typeInto(name, c.typed);
        click(button(pane, "ok:"));
        EXPECT_FALSE(sheet->panel()->isVisible()) << c.identifier;
        EXPECT_EQ(host.made, std::vector<std::string>{c.made}) << c.identifier;
        themes.themes[1]->setState(NSOffState);
    }
}

// A picker with its own Cancel and OK: the pane's own are hidden and the
// picker reaches down to the pane's foot (160 - 48 - 60 + 150); Return is the
// picker's OK, Escape leaves the sheet.
TEST_F(AddAlbumTest, APickerWithItsOwnButtonsEndsTheSheetWithThemAlone) {
    host.book = ThemePanel(150, true);
    const struct {
        const char *key;
        std::vector<std::string> made;
    } cases[] = {{"\r", {"book complete 1 Trip Book (book panel, none, picker back)"}}, {"\x1b", {}}};
    for (const auto &c : cases) {
        host.made.clear();
        show();
        host.book.ok->setTarget(sheet.get());
        host.book.cancel->setTarget(sheet.get());
        clickItem("Book");
        NSView *pane = sheet->mBookView.get();
        EXPECT_TRUE(button(pane, "ok:")->isHidden());
        EXPECT_TRUE(button(pane, "cancel:")->isHidden());
        EXPECT_EQ(pane->frame().size.height, 202);
        EXPECT_EQ(sheet->mBookPickerView->frame().origin.y, 0);
        EXPECT_FALSE(host.book.ok->isHiddenOrHasHiddenAncestor());
        mScreen->key(c.key);
        KRVirtualScreen::drain();
        EXPECT_FALSE(sheet->panel()->isVisible());
        EXPECT_EQ(host.made, c.made);
    }
}

TEST_F(AddAlbumTest, WithoutAPrintProjectEditorAProductPaneMakesNothing) {
    host.withEditor = false;
    show();
    clickItem("Book");
    EXPECT_EQ(sheet->panel()->contentView(), sheet->mBookView.get());
    EXPECT_EQ(sheet->mBookPickerView->subviews()->count(), 0u);
    click(button(sheet->mBookView.get(), "ok:"));
    EXPECT_FALSE(sheet->panel()->isVisible());
    EXPECT_TRUE(host.made.empty());
}

TEST_F(AddAlbumTest, TheWebAlbumPaneEmbedsThePluginsSettingsAndOKPublishesUnderTheName) {
    host.withPlugin = true;
    show();
    EXPECT_EQ(item("Nimbo")->label()->UTF8String(), std::string("Gallery"));
    EXPECT_EQ(item("Nimbo")->toolTip()->UTF8String(), std::string("Publish to the gallery"));
    clickItem("Nimbo");
    EXPECT_EQ(host.published, std::vector<std::string>{"KRHPublishServiceCumulo embedded"});
    ASSERT_TRUE(host.publish);
    PublishController &publish = *host.publish;
    EXPECT_EQ(sheet->panel()->contentView(), sheet->mNimboView.get());
    EXPECT_EQ(publish.view->superview(), sheet->mNimboPickerView);
    EXPECT_EQ(sheet->mNimboView->frame().size.height, 200);  // 160 - 60 + 100
    EXPECT_EQ(publish.settings["KRHPublishSetNameKey"], "untitled album 3");
    EXPECT_EQ(sheet->mNimboNameText->stringValue()->UTF8String(), std::string("untitled album 3"));

    // The advanced settings grow the sheet by their height, the top edge kept.
    const NSRect closed = sheet->panel()->frame();
    publish.showAdvanced = true;
    sheet->updateSettingsViewState();
    EXPECT_TRUE(sheet->nimboSettingsVisible());
    EXPECT_EQ(sheet->panel()->frame().size.height, closed.size.height + 64);
    EXPECT_EQ(NSMaxY(sheet->panel()->frame()), NSMaxY(closed));
    sheet->updateSettingsViewState();  // no change: no growth
    EXPECT_EQ(sheet->panel()->frame().size.height, closed.size.height + 64);
    publish.showAdvanced = false;
    sheet->updateSettingsViewState();
    EXPECT_FALSE(sheet->nimboSettingsVisible());
    EXPECT_TRUE(NSEqualRects(sheet->panel()->frame(), closed));

    // Return in the name field hands the name to the plug-in at once.
    typeInto(sheet->mNimboNameText, "Harbour");
    mScreen->key("\r");
    KRVirtualScreen::drain();
    EXPECT_EQ(publish.settings["KRHPublishSetNameKey"], "Harbour");
    typeInto(sheet->mNimboNameText, "Harbour at night");
    click(button(sheet->mNimboView.get(), "ok:"));
    EXPECT_FALSE(sheet->panel()->isVisible());
    EXPECT_EQ(publish.settings["KRHPublishSetNameKey"], "Harbour at night");
    EXPECT_EQ(publish.ended, std::vector<NSInteger>{1});
    EXPECT_EQ(publish.takenBack, 1);
    EXPECT_TRUE(publish.viewBackOutsideSheet);
    EXPECT_TRUE(host.made.empty());
}

TEST_F(AddAlbumTest, WithoutThePublishingServiceTheProblemPaneOpensTheAccountSettings) {
    AccountServices services;
    AlbumSetPublishServices(&services);
    show();
    EXPECT_EQ(item("Nimbo")->label()->length(), 0u);
    clickItem("Nimbo");
    EXPECT_EQ(sheet->panel()->contentView(), sheet->mNimboProblemView.get());
    EXPECT_EQ(button(sheet->mNimboProblemView.get(), "ok:"), nullptr);
    click(button(sheet->mNimboProblemView.get(), "openNimboPreferences:"));
    AlbumSetPublishServices(nullptr);
    EXPECT_FALSE(sheet->panel()->isVisible());
    EXPECT_EQ(services.opened, 1);
    EXPECT_TRUE(host.made.empty());
}

TEST_F(AddAlbumTest, CancelMakesNothingAndGivesEveryBorrowedViewBack) {
    host.withPlugin = true;
    show();
    for (const char *kind : {"Book", "Card", "Calendar", "Nimbo", "SmartAlbum"}) clickItem(kind);
    EXPECT_EQ(host.book.picker->superview(), sheet->mBookPickerView);
    SmartAlbumInfo *editor = SmartAlbumInfo::sharedEditor();
    EXPECT_EQ(editor->window(), sheet->panel());
    sheet->cancel(nullptr);
    KRVirtualScreen::drain();
    EXPECT_FALSE(sheet->panel()->isVisible());
    EXPECT_TRUE(host.made.empty());
    for (NSInteger kind : {kAddAlbumBook, kAddAlbumCard, kAddAlbumCalendar}) {
        ThemePanel &themes = *host.themes(kind);
        EXPECT_TRUE(Host::pickerBack(themes)) << kind;
    }
    EXPECT_TRUE(host.publish->ended.empty());
    EXPECT_EQ(host.publish->takenBack, 1);
    EXPECT_TRUE(host.publish->viewBackOutsideSheet);
    EXPECT_EQ(editor->window(), nullptr);
}

TEST_F(AddAlbumTest, AnEndForLaterKeepsTheSheetAndItsBorrowedPickerForRestart) {
    show();
    clickItem("Book");
    AddAlbum *controller = sheet.get();
    sheet = nullptr;  // the controller keeps itself
    controller->other(nullptr);
    KRVirtualScreen::drain();
    EXPECT_FALSE(controller->panel()->isVisible());
    EXPECT_EQ(host.book.picker->superview(), controller->mBookPickerView);
    EXPECT_TRUE(host.made.empty());
    controller->restart(nullptr);
    KRVirtualScreen::drain();
    sheet = controller;
    EXPECT_TRUE(sheet->panel()->isVisible());
    EXPECT_EQ(mWindow->attachedSheet(), sheet->panel());
    EXPECT_EQ(sheet->panel()->contentView(), sheet->mBookView.get());
    click(button(sheet->mBookView.get(), "ok:"));
    EXPECT_EQ(host.made, std::vector<std::string>{"book complete 1 Trip Book (book panel, none, picker back)"});
}
