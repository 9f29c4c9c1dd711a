// The library window's main area: one mode installed at a time, the
// selection handed from the mode it replaces, and the commands that switch
// modes and leave detail albums.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "SqDB/SqDB.h"

#include "Album/AlbumMgr.h"
#include "Browser/events/KREventViewController.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/KRWindowServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace archive_test;

bool updatesHeld() { return KRWindowServer::shared()->updatesDisabled(); }

// The photo keys of a selection, in order ("none" for no list).
std::string keysOf(const KRSelectionList *selection)
{
    if (!selection)
        return "none";
    std::string keys;
    for (int32_t i = 0; i < selection->count(); ++i) {
        auto *photo = dynamic_cast<KRPhotoInfo *>(selection->selectableAtIndex(i));
        keys += (keys.empty() ? "" : " ") + (photo ? std::to_string(photo->key()) : std::string("?"));
    }
    return "[" + keys + "]";
}

// A mode that logs what the main area tells it (marking what comes while
// screen updates are held) and answers the photos it is given to hold.
template <class Base>
class Logged : public Base {
public:
    void _loadNib() override
    {
        Base::_loadNib();
        if (!this->mParentView) {
            this->mParentView = makeRef<NSView>(NSMakeRect(7, 9, 50, 40));
            this->mMainView = makeRef<NSView>(NSMakeRect(0, 0, 50, 40));
            this->mParentView->addSubview(this->mMainView);
        }
    }
    void viewWillBeInstalled() override { note("willInstall"); }
    void viewWillBeRemoved() override { note("willRemove"); }
    void viewWasInstalled() override
    {
        note("installed");
        Base::viewWasInstalled();
    }
    void viewWasRemoved() override
    {
        note("removed");
        Base::viewWasRemoved();
    }
    KRSelectionList *retrieveSelection() override
    {
        KRSelectionList *list = KRSelectionListNew();
        for (KRPhotoInfo *photo : held)
            KRSelectionListAddSelectable(list, photo);
        return list;
    }
    void installSelection(KRSelectionList *selection) override { note("select " + keysOf(selection)); }
    void initToolbar() override { note("toolbar"); }
    void setSizeIncrement(double percent) override
    {
        note("size " + std::to_string(percent));
        Base::setSizeIncrement(percent);
    }
    void note(const std::string &what) { log.push_back(what + (updatesHeld() ? " (held)" : "")); }
    std::vector<KRPhotoInfo *> held;
    std::vector<std::string> log;
};
using LoggedMode = Logged<KRViewController>;

class WindowDisplaySwitchingTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        modes.makeMode = [this](ArchiveModeKind kind) -> Ref<KRViewController> {
            if (kind == ArchiveModeKind::edit)
                return edit;
            if (kind == ArchiveModeKind::events)
                return events;
            if (kind == ArchiveModeKind::people)
                return people;
            if (kind == ArchiveModeKind::selectiveImport)
                return deviceImport;
            return nullptr;
        };
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        Album *library = mgr->archiveAlbum();
        KRLibraryStore *store = library->db();
        for (int32_t i = 0; i < library->visibleCount(); ++i)
            photos.push_back(store->photoForKey(library->visiblePhotoAtIndex(i)));
        ASSERT_EQ(photos.size(), 4u);
    }
    std::string key(size_t n) const { return std::to_string(photos[n]->key()); }

    Ref<LoggedMode> edit = makeRef<LoggedMode>(), people = makeRef<LoggedMode>(),
                    deviceImport = makeRef<LoggedMode>();
    Ref<Logged<KREventViewController>> events = makeRef<Logged<KREventViewController>>();
    std::vector<KRPhotoInfo *> photos;
};

// A display goes into the main area in place of the photo table, sized to
// it, set up once, told of it while screen updates are held, and given the
// selection of the display it replaces; nil brings the table back.
TEST_F(WindowDisplaySwitchingTest, ADisplayTakesTheMainAreaAndTheSelectionOfTheOneItReplaces)
{
    NSView *area = c->mainArea();
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->subviewList().size(), 1u);
    Ref<NSView> table = area->subviewList().front();
    auto first = makeRef<LoggedMode>(), second = makeRef<LoggedMode>();
    first->held = {photos[2], photos[0]};

    c->setDisplayView(first.get());
    EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(first.get()));
    EXPECT_EQ(first->log, (std::vector<std::string>{"willInstall", "installed (held)", "select [] (held)"}));
    ASSERT_EQ(area->subviewList().size(), 1u);
    EXPECT_EQ(area->subviewList().front().get(), first->parentView());
    EXPECT_EQ(first->parentView()->frame(), NSMakeRect(0, 0, area->bounds().size.width, area->bounds().size.height));
    EXPECT_EQ(table->superview(), nullptr);
    EXPECT_TRUE(first->setupDone());
    EXPECT_FALSE(updatesHeld());

    first->log.clear();
    c->setDisplayView(second.get());
    EXPECT_EQ(first->log, (std::vector<std::string>{"willRemove", "removed (held)"}));
    EXPECT_EQ(second->log,
              (std::vector<std::string>{"willInstall", "installed (held)", "select [" + key(2) + " " + key(0) + "] (held)"}));
    EXPECT_EQ(first->parentView()->superview(), nullptr);
    EXPECT_EQ(layout.window->initialFirstResponder(), second->mainView());

    c->setDisplayView(nullptr);
    EXPECT_EQ(c->currentDisplay(), nullptr);
    ASSERT_EQ(area->subviewList().size(), 1u);
    EXPECT_EQ(area->subviewList().front(), table);
    EXPECT_FALSE(updatesHeld());
}

// The display already shown is told nothing, and screen updates are not held.
TEST_F(WindowDisplaySwitchingTest, InstallingTheShownDisplayAgainTellsItNothing)
{
    auto shown = makeRef<LoggedMode>();
    c->setDisplayView(shown.get());
    shown->log.clear();
    KRWindowServer::shared()->disableUpdate();  // a hold of someone else's stays
    c->setDisplayView(shown.get());
    EXPECT_TRUE(updatesHeld());
    KRWindowServer::shared()->reenableUpdate();
    EXPECT_TRUE(shown->log.empty());
    EXPECT_FALSE(updatesHeld());
}

// Leaving edit mode hands on only the photo being edited; an edit mode
// with nothing hands on what it answered.
TEST_F(WindowDisplaySwitchingTest, LeavingEditModeHandsOnOnlyTheEditedPhoto)
{
    const struct {
        std::vector<size_t> edited;
        std::string handed;
    } cases[] = {
        {{1, 2, 3}, "[" + key(1) + "]"},
        {{3}, "[" + key(3) + "]"},
        {{}, "[]"},
    };
    for (const auto &k : cases) {
        auto next = makeRef<LoggedMode>();
        edit->held.clear();
        for (size_t n : k.edited)
            edit->held.push_back(photos[n]);
        c->setDisplayView(c->editController());
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(edit.get()));
        c->setDisplayView(next.get());
        ASSERT_FALSE(next->log.empty());
        EXPECT_EQ(next->log.back(), "select " + k.handed + " (held)") << k.edited.size() << " edited";
    }
}

// The events mode takes no selection from edit mode or from people (the
// status is brought up to date instead); from any other mode it does.
TEST_F(WindowDisplaySwitchingTest, TheEventsModeTakesNoSelectionFromEditModeOrPeople)
{
    auto other = makeRef<LoggedMode>();
    const struct {
        KRViewController *from;
        bool handed;
    } cases[] = {{c->editController(), false}, {c->peopleViewController(), false}, {other.get(), true}};
    for (const auto &k : cases) {
        for (LoggedMode *mode : {edit.get(), people.get(), other.get()})
            mode->held = {photos[0], photos[1]};
        c->setDisplayView(k.from);
        events->log.clear();
        c->setDisplayView(c->eventViewController());
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(events.get()));
        const bool selected = std::any_of(events->log.begin(), events->log.end(),
                                          [](const std::string &line) { return line.rfind("select", 0) == 0; });
        EXPECT_EQ(selected, k.handed);
        c->setDisplayView(nullptr);
    }
}

// With nothing chosen, edit mode opens on the album's first visible photo,
// which becomes the selection; an empty album ends in the photo browser.
TEST_F(WindowDisplaySwitchingTest, EditModeWithNothingChosenTakesTheFirstPhotoOrEndsInTheBrowser)
{
    doc->setCurrentAlbum(named("Beach"));
    KRVirtualScreen::drain();
    c->switchToEditView();
    EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->organizeView()));
    EXPECT_TRUE(edit->log.empty()) << "edit mode was never shown";

    doc->setCurrentAlbum(mgr->archiveAlbum());
    KRVirtualScreen::drain();
    ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->organizeView()));
    c->switchToEditView();
    ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(edit.get()));
    ASSERT_FALSE(edit->log.empty());
    EXPECT_EQ(edit->log.back(), "select [" + key(0) + "] (held)");
    EXPECT_TRUE(c->isInEditMode());
    EXPECT_FALSE(c->isSearchingAllowed());
}

// The device import view is shown only for the current album, with its toolbar.
TEST_F(WindowDisplaySwitchingTest, TheDeviceImportViewIsShownOnlyForTheCurrentAlbum)
{
    doc->setCurrentAlbum(named("Beach"));
    KRVirtualScreen::drain();
    c->switchImportToAdvancedView(named("Garden"));
    EXPECT_EQ(c->currentDisplay(), nullptr);
    EXPECT_TRUE(deviceImport->log.empty());
    c->switchImportToAdvancedView(named("Beach"));
    EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(deviceImport.get()));
    ASSERT_FALSE(deviceImport->log.empty());
    EXPECT_EQ(deviceImport->log.back(), "toolbar");
}

// Back to the events: from any album the Events album becomes current and
// its mode is shown; leaving a detail does so only from the events' own albums.
TEST_F(WindowDisplaySwitchingTest, ReturningToTheEventsAndLeavingADetailShowTheEventsMode)
{
    Album *eventsAlbum = mgr->eventsAlbum();
    ASSERT_NE(eventsAlbum, nullptr);
    doc->setCurrentAlbum(named("Beach"));
    KRVirtualScreen::drain();
    c->switchToEventViewForCurrentDetail();
    EXPECT_EQ(currentName(), "Beach") << "not a detail of the events";
    EXPECT_FALSE(c->inEventView());

    c->returnToEvents();
    EXPECT_EQ(doc->currentAlbum(), static_cast<DBAlbum *>(eventsAlbum));
    EXPECT_TRUE(c->inEventView());

    c->setDisplayView(nullptr);
    c->switchToEventViewForCurrentDetail();
    EXPECT_EQ(doc->currentAlbum(), static_cast<DBAlbum *>(eventsAlbum));
    EXPECT_TRUE(c->inEventView());
}

}  // namespace

namespace {

using namespace archive_test;

// The window makes the mode controllers it lacks in a fixed order, each
// prepared once; a second preheat makes none; closing lets each go.
TEST_F(WindowDisplaySwitchingTest, PreheatMakesTheMissingModesInOrderOnceAndClosingLetsThemGo)
{
    c->eventViewController();  // made already: not made again
    modes.asked.clear();
    c->preheat();
    using K = ArchiveModeKind;
    EXPECT_EQ(modes.asked, (std::vector<K>{K::edit, K::book, K::people, K::importDisplay, K::photoDisplay,
                                           K::selectiveImport}));
    for (KRViewController *mode : {c->editController(), c->peopleViewController(), c->selectiveImportController(),
                                   static_cast<KRViewController *>(c->organizeView()),
                                   static_cast<KRViewController *>(c->eventViewController())}) {
        ASSERT_NE(mode, nullptr);
        EXPECT_TRUE(mode->preheatDone());
        EXPECT_EQ(mode->controller(), static_cast<ImportArchiveController *>(c));
    }
    // Made modes are not made again; the two the program does not make
    // (print projects, import progress) are asked for again.
    modes.asked.clear();
    c->preheat();
    EXPECT_EQ(modes.asked, (std::vector<K>{K::book, K::importDisplay}));

    c->setDisplayView(c->editController());
    c->prepareForRelease();
    EXPECT_EQ(c->currentDisplay(), nullptr);
    for (KRViewController *mode : {c->editController(), c->peopleViewController(), c->selectiveImportController(),
                                   static_cast<KRViewController *>(c->organizeView()),
                                   static_cast<KRViewController *>(c->eventViewController())})
        EXPECT_EQ(mode->controller(), nullptr);
    EXPECT_FALSE(edit->mainViewInstalled());
}

// Activation opens the kind of view the library was left in: 2 the events,
// 3 the people; 4 the places (no places view here) keeps what is shown; any
// other kind, 1 included, is the photo browser.
TEST_F(WindowDisplaySwitchingTest, ActivationShowsTheViewTheLibraryWasLeftIn)
{
    auto other = makeRef<LoggedMode>();
    PhotoDisplay *browser = c->organizeView();
    const struct {
        int32_t viewer;
        KRViewController *shown;
    } cases[] = {
        {2, events.get()}, {0, browser}, {3, people.get()}, {1, browser},
        {4, other.get()},  {5, browser}, {-1, browser},
    };
    for (const auto &k : cases) {
        c->setDisplayView(other.get());
        db->beginWriteTransaction();
        SqGlobalsSetLastViewerType(db->globals(), k.viewer);
        db->endTransaction();
        ASSERT_EQ(db->lastViewerType(), k.viewer);
        c->deactivate();
        c->activate();
        EXPECT_EQ(c->currentDisplay(), k.shown) << "viewer " << k.viewer;
    }
    c->setDisplayView(c->photoDisplay());
}

// Activation makes the seven mode controllers in their order (those not made
// yet), sizes the grids from the defaults (0.25 and 0.75 of the range: 25 and
// 75) and then shows the view the library was left in: 1 the photo browser,
// 2 the events, each sized before it is shown.
TEST_F(WindowDisplaySwitchingTest, ActivationMakesTheModesAndSizesTheGridsBeforeShowingTheLastView)
{
    auto browser = makeRef<Logged<PhotoDisplay>>();
    modes.makeMode = [browser, made = modes.makeMode](ArchiveModeKind kind) -> Ref<KRViewController> {
        return kind == ArchiveModeKind::photoDisplay ? Ref<KRViewController>(browser) : made(kind);
    };
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setFloat(0.25f, "ThumbnailSize"_ns);
    defaults->setFloat(0.75f, "EventThumbnailSize"_ns);
    db->beginWriteTransaction();
    SqGlobalsSetLastViewerType(db->globals(), 1);
    db->endTransaction();
    modes.asked.clear();
    c->deactivate();
    c->activate();
    using K = ArchiveModeKind;
    EXPECT_EQ(modes.asked, (std::vector<K>{K::edit, K::book, K::events, K::people, K::importDisplay,
                                           K::photoDisplay, K::selectiveImport}));
    ASSERT_EQ(c->organizeView(), static_cast<PhotoDisplay *>(browser.get()));
    EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(browser.get())) << "the photo browser, no stand-in";
    const auto browserSized = std::find(browser->log.begin(), browser->log.end(), "size " + std::to_string(25.0));
    const auto browserShown = std::find(browser->log.begin(), browser->log.end(), "installed (held)");
    ASSERT_NE(browserSized, browser->log.end());
    ASSERT_NE(browserShown, browser->log.end());
    EXPECT_LT(browserSized, browserShown) << "sized before it is shown";

    ASSERT_EQ(c->eventViewController(), static_cast<KREventViewController *>(events.get()));
    browser->log.clear();
    events->log.clear();
    modes.asked.clear();
    db->beginWriteTransaction();
    SqGlobalsSetLastViewerType(db->globals(), 2);
    db->endTransaction();
    c->deactivate();
    c->activate();
    EXPECT_EQ(std::count(modes.asked.begin(), modes.asked.end(), K::photoDisplay), 0) << "made once";
    EXPECT_EQ(browser->log.front(), "size " + std::to_string(25.0));
    const auto sized = std::find(events->log.begin(), events->log.end(), "size " + std::to_string(75.0));
    const auto installed = std::find(events->log.begin(), events->log.end(), "installed (held)");
    ASSERT_NE(sized, events->log.end());
    ASSERT_NE(installed, events->log.end());
    EXPECT_LT(sized, installed) << "sized before it is shown";
    EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(events.get()));
    EXPECT_FALSE(ArchiveController::warmJPEGDecoder()) << "warmed once per process, at the latest now";
    c->setDisplayView(c->photoDisplay());
}

}  // namespace
