// The device import view over a camera card's album, on the virtual
// screen: its toolbar, the import buttons and the delete box by state (the
// table of what is enabled and which key starts an import), stopping before
// the first photo cancels, and the marks of what the library already holds.
#include "Album/AlbumKinds.h"
#include "Import/ImportAlbum.h"
#include "Import/Views/KRSelectiveImportController.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/Import/Views/ImportViewFixture.h"

namespace {

// The browser: a selection of the album's photos, or none.
class FakeBrowser : public ImportPhotoViewer {
public:
    void setup() override {}
    void viewWasInstalled() override {}
    void viewWasRemoved() override {}
    void setLoadingString(const Ref<NSString> &text) override { loading = text; }
    void setHideImportPhotos(bool hide, bool) override { hidden = hide; }
    void rebuildView(bool) override { ++rebuilt; }
    void clearSelection() override { selected.clear(); }
    bool hasSelection() override { return !selected.empty(); }
    KRSelectionList *retrieveSelection() override {
        KRPhotoList list;
        for (KRPhotoInfo *photo : selected) KRPhotoListAddPhoto(&list, photo);
        return new KRSelectionList(&list, 0, list.count());
    }
    // The rest is written down as called, with the argument's name or
    // number where it has one.
    void setArchiveController(ImportArchiveController *c) override { owner = c; }
    void installSelection(KRSelectionList *s) override { log("installSelection", s ? s->count() : -1); }
    void currentAlbumWillSwitch(Album *) override { log("currentAlbumWillSwitch"); }
    bool validateMenuItem(NSMenuItem *) override { log("validateMenuItem"); return true; }
    void cut(const id &) override { log("cut"); }
    void copy(const id &) override { log("copy"); }
    void paste(const id &) override { log("paste"); }
    double sizeCutover() override { log("sizeCutover"); return 0.25; }
    double sizeIncrement() override { log("sizeIncrement"); return 0.5; }
    void setSizeIncrement(double v) override { log("setSizeIncrement", v); }
    NSRect rectForPhotoInfo(KRPhotoInfo *) override { log("rectForPhotoInfo"); return NSMakeRect(1, 2, 3, 4); }
    NSRect globalRectForSelectedPhoto() override { log("globalRectForSelectedPhoto"); return NSMakeRect(5, 6, 7, 8); }
    NSScrollView *enclosingScrollView() override { return nullptr; }
    void _showMagnifierForPhotoInfo(KRPhotoInfo *) override { log("_showMagnifierForPhotoInfo"); }
    void addSelectedPhotosToShelf(const id &) override { log("addSelectedPhotosToShelf"); }
    void removeSelectedPhotosFromShelf(const id &) override { log("removeSelectedPhotosFromShelf"); }
    void makePhotoEventKey(const id &) override { log("makePhotoEventKey"); }
    void _backToEventView() override { log("_backToEventView"); }
    NSView *detailHeaderView() override { return header.get(); }
    NSView *nimboHeaderView() override { return nullptr; }
    NSView *peopleDetailHeaderView() override { return nullptr; }
    void updateFixedHeaderView() override { log("updateFixedHeaderView"); }
    void log(const char *call, double argument = 0) {
        calls.push_back(argument == 0 ? call : call + std::string(" ") + std::to_string(argument).substr(0, 4));
    }
    std::vector<KRPhotoInfo *> selected;
    Ref<NSString> loading;
    bool hidden = false;
    int rebuilt = 0;
    ImportArchiveController *owner = nullptr;
    std::vector<std::string> calls;
    Ref<NSView> header = makeRef<NSView>(NSMakeRect(0, 0, 10, 10));
};

class SelectiveImportTest : public import_test::ImportViewTest {
protected:
    void SetUp() override {
        ImportViewTest::SetUp();
        Ref<ICObject> device = insertCard();
        ASSERT_TRUE(device);
        album = deviceAlbum(device);
        ASSERT_TRUE(album);
        ASSERT_TRUE(countAndLoad(device, album.get()));
        document->setCurrentAlbum(album.get());
        view = makeRef<KRSelectiveImportController>();
        view->setController(&owner);
        owner.browser = &mainBrowser;
        view->setBrowser(&browser);
        view->loadNib();
        window->contentView()->addSubview(view->mParentView);
        view->viewWasInstalled();
    }
    void TearDown() override {
        view = nullptr;
        album = nullptr;
        ImportViewTest::TearDown();
    }
    std::vector<KRPhotoInfo *> photos() {
        std::vector<KRPhotoInfo *> out;
        for (Key key : album->photoKeys())
            if (KRPhotoInfo *photo = document->tempDB()->photoForKey(key)) out.push_back(photo);
        return out;
    }
    std::string key(KRToolbarItem *item) {
        auto *button = kr_cast<NSButton>(static_cast<NSObject *>(item->view()));
        return button ? text(button->keyEquivalent()) : "(none)";
    }

    FakeBrowser browser, mainBrowser;  // the view's own and the main window's
    Ref<CameraAlbum> album;
    Ref<KRSelectiveImportController> view;
};

}  // namespace

// The check boxes, two flexible spaces, the import button (as wide as the
// wider of its labels) and "Import All" with Return.
TEST_F(SelectiveImportTest, TheToolbarHoldsTheCheckBoxesAndBothButtons) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "AutoSplitEventsAfterImport"_ns);
    view->initToolbar();
    const auto &items = view->toolbar()->items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].get(), view->mCheckBoxesItem.get());
    EXPECT_EQ(items[0]->view(), view->mCheckBoxesView.get());
    EXPECT_EQ(items[3].get(), view->mImportButton.get());
    EXPECT_EQ(items[4].get(), view->mImportAllButton.get());
    EXPECT_EQ(view->mAutoSplitCheckbox->state(), 1);
    EXPECT_EQ(view->mEraseCheckbox->state(), 0);
    EXPECT_EQ(text(view->mImportButton->label()), "Import Selected");
    EXPECT_EQ(text(view->mImportAllButton->label()), "Import All");
    const Ref<NSFont> font = NSFont::systemFontOfSize(NSFont::systemFontSize());
    for (const char *label : {"Import Selected", "Stop Import "}) {
        auto alone = KRToolbarItem::buttonItemWithImage(nullptr, nullptr, NSString::stringWithUTF8String(label), 0,
                                                        font, nullptr, SEL(), nullptr);
        EXPECT_GE(view->mImportButton->view()->frame().size.width, alone->view()->frame().size.width) << label;
    }
    EXPECT_EQ(view->currentImportAlbum(), static_cast<ImportAlbum *>(album.get()));
    EXPECT_EQ(view->camera(), album->device());
    EXPECT_EQ(view->remainingCount(), kSelectiveIdle);  // counted before: no second count
    EXPECT_GT(browser.rebuilt, 0);
}

// What the buttons allow in each state of an album without a session.
TEST_F(SelectiveImportTest, TheButtonsFollowTheStateTheSelectionAndTheAlbumsPhotos) {
    view->initToolbar();
    struct Row {
        const char *name;
        int32_t state;
        bool selection;
        bool importEnabled, allEnabled;
        const char *key;
    } rows[] = {
        {"ready with a selection", kSelectiveIdle, true, true, true, "\r"},
        {"ready without one", kSelectiveIdle, false, false, true, "\r"},
        {"counting", kSelectiveCounting, true, false, false, ""},
        {"photos left", 3, true, false, false, ""},
    };
    document->tempDB()->beginTransaction();
    const std::vector<KRPhotoInfo *> all = photos();
    document->tempDB()->endTransaction();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        browser.selected = row.selection ? std::vector<KRPhotoInfo *>{all.front()} : std::vector<KRPhotoInfo *>{};
        view->_setRemainingCount(row.state);
        view->_updateImportButton();
        EXPECT_EQ(view->mImportButton->isEnabled(), row.importEnabled);
        EXPECT_EQ(view->mImportAllButton->isEnabled(), row.allEnabled);
        EXPECT_EQ(key(view->mImportButton.get()), row.key);
        EXPECT_EQ(text(view->mImportButton->label()), "Import Selected");
        EXPECT_EQ(std::string(view->mImportButton->action().name()), "import:");
        EXPECT_EQ(text(view->mFromDateText->stringValue()),
                  row.state == kSelectiveCounting ? "Not set" : text(album->fromDate()));
    }
}

// A source that offers the delete option but cannot delete has the box
// off with its cannot-delete text; one that can has it on.
TEST_F(SelectiveImportTest, TheDeleteBoxSaysWhyItIsOff) {
    view->initToolbar();
    album->setShowDelete(true);
    album->setSupportsDelete(false);
    view->_setRemainingCount(kSelectiveIdle);
    view->_updateDeleteCheckbox();
    EXPECT_FALSE(view->mEraseCheckbox->isEnabled());
    EXPECT_EQ(text(view->mEraseCheckbox->title()), "Items on this camera cannot be deleted");
    album->setSupportsDelete(true);
    view->_updateDeleteCheckbox();
    EXPECT_TRUE(view->mEraseCheckbox->isEnabled());
    EXPECT_EQ(text(view->mEraseCheckbox->title()), "Delete items after importing");
}

// Stopping before the first photo has come in cancels: nothing is
// committed; the button is disabled at once. While the import runs the
// button stops it with Escape and "Import All" is off.
TEST_F(SelectiveImportTest, StoppingBeforeTheFirstPhotoCancelsTheImport) {
    view->initToolbar();
    const std::string before = photoCount();
    bool stopped = false;
    std::string label, keyWhileRunning;
    bool allEnabled = true, importEnabledAfterStop = true;
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    id started = center->addObserverForName("ICImportStarted"_ns, nullptr, [&](NSNotification *) {
        label = text(view->mImportButton->label());
        keyWhileRunning = key(view->mImportButton.get());
        allEnabled = view->mImportAllButton->isEnabled();
        view->stopImport(nullptr);
        importEnabledAfterStop = view->mImportButton->isEnabled();
        stopped = view->currentSession() && view->currentSession()->isCancelled();
    });
    import_test::ScriptedAlerts alerts({1});
    view->importAll(nullptr);
    ASSERT_TRUE(ImportManager::sharedImportManager().waitUntilIdle(240));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !view->currentSession(); }, 60));
    center->removeObserver(started.get());
    EXPECT_EQ(label, "Stop Import");
    EXPECT_EQ(keyWhileRunning, "\x1B");
    EXPECT_FALSE(allEnabled);
    EXPECT_FALSE(importEnabledAfterStop);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(photoCount(), before);
    EXPECT_EQ(view->remainingCount(), kSelectiveIdle);
    EXPECT_EQ(text(view->mImportButton->label()), "Import Selected");
}

// After all of the card came in, the marks say the library holds each photo
// (the movie too: it keeps the card's date, not the time of its download).
// Each photo is marked as its copy comes in, before the commit begins.
TEST_F(SelectiveImportTest, AfterAnImportEveryPhotoIsMarkedAsHeld) {
    view->initToolbar();
    auto markedCount = [this] {
        int marked = 0;
        document->tempDB()->beginTransaction();
        for (KRPhotoInfo *photo : photos()) marked += photo->alreadyImported();
        document->tempDB()->endTransaction();
        return marked;
    };
    EXPECT_EQ(markedCount(), 0);
    std::vector<int> markedAtCopy;
    int markedAtCommit = -1;
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    id copied = center->addObserverForName("IDBCopiedPhoto"_ns, nullptr,
                                           [&](NSNotification *) { markedAtCopy.push_back(markedCount()); });
    id finishing = center->addObserverForName("ICImportFinishing"_ns, nullptr,
                                              [&](NSNotification *) { markedAtCommit = markedCount(); });
    import_test::ScriptedAlerts alerts({0});  // keep the originals on the card
    view->importAll(nullptr);
    ASSERT_TRUE(ImportManager::sharedImportManager().waitUntilIdle(240));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !view->currentSession(); }, 60));
    center->removeObserver(copied.get());
    center->removeObserver(finishing.get());
    EXPECT_EQ(markedAtCopy, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(markedAtCommit, 4);
    document->tempDB()->beginTransaction();
    const std::vector<KRPhotoInfo *> all = photos();
    EXPECT_EQ(all.size(), 4u);
    for (KRPhotoInfo *photo : all) EXPECT_TRUE(photo->alreadyImported()) << text(photo->originalFilename());
    document->tempDB()->endTransaction();
}

// The album's 'done' shows the counts again (idle without a session); its
// announced removal drops it from the view at once.
TEST_F(SelectiveImportTest, TheAlbumsMessagesRefreshTheViewAndItsRemovalDropsIt) {
    view->initToolbar();
    view->_setRemainingCount(3);
    browser.loading = "Loading"_ns;
    MessageSenderSend(album->messageSender(), kMsgDone, SupportWord(static_cast<Album *>(album.get())), 0, 0);
    EXPECT_EQ(view->remainingCount(), kSelectiveIdle);
    EXPECT_EQ(browser.loading, nullptr);  // the camera album has loaded
    uint64_t fields = kAlbumChangedRemoval;
    std::vector<Key> none;
    MessageSenderSend(album->messageSender(), kMsgAlbumChanged, SupportWord(static_cast<Album *>(album.get())),
                      SupportWord(&fields), SupportWord(&none));
    EXPECT_EQ(view->currentImportAlbum(), nullptr);
    EXPECT_FALSE(MessageSenderHasReceiver(album->messageSender(), &view->albumMessageReceiver()));
}

// The commands, the selection and the size slider go to the view's
// browser; the shelf and the event's key photo to the main window's; a
// photo the magnifier selects is selected here and framed there.
TEST_F(SelectiveImportTest, TheBrowserCallsGoToTheViewsBrowserOrToTheMainWindows) {
    EXPECT_EQ(browser.owner, static_cast<ImportArchiveController *>(&owner));  // handed in by the layout
    browser.calls.clear();
    KRSelectionList none;
    struct Row {
        const char *name;
        std::function<void()> call;
        FakeBrowser *to;
        const char *logged;
    } rows[] = {
        {"validate", [&] { EXPECT_TRUE(view->validateMenuItem(nullptr)); }, &browser, "validateMenuItem"},
        {"cut", [&] { view->cut(nullptr); }, &browser, "cut"},
        {"copy", [&] { view->copy(nullptr); }, &browser, "copy"},
        {"paste", [&] { view->paste(nullptr); }, &browser, "paste"},
        {"install", [&] { view->installSelection(&none); }, &browser, "installSelection"},
        {"switch", [&] { view->currentAlbumWillSwitch(nullptr); }, &browser, "currentAlbumWillSwitch"},
        {"cutover", [&] { EXPECT_EQ(view->sizeCutover(), 0.25); }, &browser, "sizeCutover"},
        {"increment", [&] { EXPECT_EQ(view->sizeIncrement(), 0.5); }, &browser, "sizeIncrement"},
        {"set increment", [&] { view->setSizeIncrement(0.75); }, &browser, "setSizeIncrement 0.75"},
        {"magnifier", [&] { view->showMagnifierForPhotoInfo(nullptr); }, &browser, "_showMagnifierForPhotoInfo"},
        {"indicator", [&] { EXPECT_EQ(view->keywordActionIndicatorLocation(), NSMakeRect(5, 6, 7, 8)); }, &browser,
         "globalRectForSelectedPhoto"},
        {"shelf", [&] { view->addToShelf(nullptr); }, &mainBrowser, "addSelectedPhotosToShelf"},
        {"off the shelf", [&] { view->removeFromShelf(nullptr); }, &mainBrowser, "removeSelectedPhotosFromShelf"},
        {"key photo", [&] { view->makePhotoEventKeyPhoto(nullptr); }, &mainBrowser, "makePhotoEventKey"},
        {"back", [&] { view->doBackButton(); }, &mainBrowser, "_backToEventView"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        browser.calls.clear();
        mainBrowser.calls.clear();
        row.call();
        FakeBrowser *other = row.to == &browser ? &mainBrowser : &browser;
        EXPECT_EQ(row.to->calls, std::vector<std::string>{row.logged});
        EXPECT_TRUE(other->calls.empty());
    }
    document->tempDB()->beginTransaction();
    KRPhotoInfo *first = photos().front();
    document->tempDB()->endTransaction();
    browser.calls.clear();
    mainBrowser.calls.clear();
    EXPECT_EQ(view->selectPhoto(first), NSMakeRect(1, 2, 3, 4));
    EXPECT_EQ(browser.calls, std::vector<std::string>{"installSelection 1.00"});
    EXPECT_EQ(mainBrowser.calls, std::vector<std::string>{"rectForPhotoInfo"});
    EXPECT_FALSE(view->supportsFindCommand());  // a device is shown
}

// Leaving the device for an album that is no import album takes the
// camera placard away, hides the browser's headers and, a turn of the run
// loop later, has the main window's browser set up its fixed header.
TEST_F(SelectiveImportTest, LeavingTheDeviceHidesTheHeadersAndRestoresTheFixedOne) {
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return view->showingPlacardView(); }, 10));
    mainBrowser.calls.clear();
    auto plain = makeRef<Album>();  // an album of the library, no import album
    ImageDB *db = document->db();
    db->beginWriteTransaction();
    plain->setKey(db->nextTempKeyAndIncrement());
    plain->setDB(db);
    db->endTransaction();
    document->setCurrentAlbum(plain.get());
    ASSERT_EQ(document->currentAlbum(), static_cast<DBAlbum *>(plain.get()));
    view->albumDidSwitch();
    EXPECT_FALSE(view->showingPlacardView());
    EXPECT_TRUE(browser.header->isHidden());
    EXPECT_TRUE(mainBrowser.calls.empty());
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !mainBrowser.calls.empty(); }, 10));
    EXPECT_EQ(mainBrowser.calls, std::vector<std::string>{"updateFixedHeaderView"});
    EXPECT_TRUE(view->supportsFindCommand());
}

// Choosing everything takes what the current album shows (its user-hidden
// photo left out), in the trash every photo it holds; choosing none hands
// the browser an empty list.
TEST_F(SelectiveImportTest, SelectingAllTakesTheShownPhotosAndInTheTrashEveryOne) {
    const std::vector<KRPhotoInfo *> four = photos();
    ASSERT_EQ(four.size(), 4u);
    ImageDB *db = document->tempDB();
    db->beginWriteTransaction();
    four[0]->setUserHidden(true, false);
    db->endTransaction();
    std::vector<Key> keys;
    for (KRPhotoInfo *photo : four) keys.push_back(photo->key());
    auto trash = makeRef<TrashAlbum>();
    trash->setDB(db);
    trash->_setKeys(KeyMgr::keyMgrWithKeys(keys.data(), keys.size()));
    browser.calls.clear();
    view->selectAll();
    document->setCurrentAlbum(trash.get());
    view->selectAll();
    view->selectNone();
    document->setCurrentAlbum(album.get());
    std::vector<std::string> installed;
    for (const std::string &call : browser.calls)
        if (call.rfind("installSelection", 0) == 0) installed.push_back(call);
    EXPECT_EQ(installed, (std::vector<std::string>{"installSelection 3.00", "installSelection 4.00", "installSelection"}));
}
