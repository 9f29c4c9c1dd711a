// What the utilities, the store and the places code ask of the interface,
// through the program's installation: the modifier keys of the event being
// dispatched (none between events or off the main thread), texts truncated
// to a width by their drawn size, and the library window as the store's
// upgrade split and the places menus see it.
#include "LibraryWindowInstall.h"

#include "Archive/window/ArchiveController.h"
#include "Browser/KREventView.h"
#include "Browser/events/KREventViewController.h"
#include "DB/DBServices.h"
#include "Location/LocationEventBrowser.h"
#include "Utils/KRCurrentEvent.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "app/AppServices.h"
#include "app/AppSlots.h"
#include "app/ProgramInterfaceServices.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSAttributedString.h"

#include <thread>

using namespace app_test;

namespace {

// A view that notes, for each key it gets, whether the option key was down
// as the utilities read it, and the event's time.
class KeyNotes : public NSView {
public:
    using NSView::NSView;
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(NSEvent *event) override
    {
        option.push_back(PreferenceKeys::optionKeyDown());
        stamps.push_back(KRCurrentEvent().timestamp - event->timestamp());
        std::thread([this] { offMain = KRCurrentEvent().present; }).join();
    }
    std::vector<bool> option;
    std::vector<double> stamps;
    bool offMain = true;
};

class InterfaceServicesInstallTest : public LibraryWindowInstallTest {};

TEST_F(InterfaceServicesInstallTest, TheUtilitiesReadTheModifiersOfTheEventBeingDispatched)
{
    EXPECT_EQ(KRInstalledCurrentEventProvider(), &ProgramCurrentEvent);
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 200, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    auto notes = makeRef<KeyNotes>(NSMakeRect(0, 0, 200, 100));
    window->setContentView(notes);
    window->makeKeyAndOrderFront(nullptr);
    window->makeFirstResponder(notes.get());
    mScreen->key("a", 0, NSAlternateKeyMask);
    mScreen->key("a", 0, 0);
    mScreen->key("a", 0, NSAlternateKeyMask | NSCommandKeyMask);
    KRVirtualScreen::drain();
    EXPECT_EQ(notes->option, (std::vector<bool>{true, false, true}));
    ASSERT_EQ(notes->stamps.size(), 3u);
    for (double d : notes->stamps) EXPECT_EQ(d, 0.0) << "the event's own time";
    EXPECT_FALSE(notes->offMain) << "another thread sees no event";
    EXPECT_FALSE(KRCurrentEvent().present) << "between events there is none";
    EXPECT_FALSE(PreferenceKeys::optionKeyDown());
    window->close();
}

// A title wider than its room loses characters at its end for an ellipsis
// until its drawn width fits; one that fits is kept.
TEST_F(InterfaceServicesInstallTest, TextsAreTruncatedToTheirDrawnWidth)
{
    ASSERT_NE(KRInstalledTextSizeFunction(), nullptr);
    Ref<NSString> title = "A rather long album title from the summer"_ns;
    Ref<NSDictionary> attributes = NSDictionary::dictionary();
    const double whole = KRStringSizeWithAttributes(title, attributes).width;
    ASSERT_GT(whole, 100);
    Ref<NSString> cut = XLStringUtils::truncateString(title, 100, attributes, "..."_ns);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->hasSuffix("..."_ns)) << cut->UTF8String();
    EXPECT_LE(KRStringSizeWithAttributes(cut, attributes).width, 100.0) << cut->UTF8String();
    const std::string kept = cut->UTF8String();
    EXPECT_EQ(std::string(title->UTF8String()).rfind(kept.substr(0, kept.size() - 3), 0), 0u) << "a prefix of the title";
    EXPECT_TRUE(XLStringUtils::truncateString(title, float(whole + 1), attributes, "..."_ns)->isEqualToString(title));
}

// The store's upgrade split asks the library window whether it shows events
// and for its events grid; the places menus see the events view only while
// the window shows it.
TEST_F(InterfaceServicesInstallTest, TheStoreAndThePlacesSeeTheLibraryWindowsEvents)
{
    expectInChildProcess([&] {
        EXPECT_EQ(DBMainWindow(), static_cast<DBMainWindowController *>(&ProgramMainWindowController::shared()));
        EXPECT_EQ(DBMainWindow()->eventView(), nullptr) << "no window yet";
        EXPECT_FALSE(DBMainWindow()->showFilmRolls());
        LocationEventBrowser *browser = LocationInstalledEventBrowser();
        ASSERT_EQ(browser, static_cast<LocationEventBrowser *>(&ProgramLocationEventBrowser::shared()));
        EXPECT_EQ(browser->eventView(), nullptr);

        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Events Library", 6));
        ArchiveController *c = controller();
        ASSERT_NE(c, nullptr);
        // A library upgraded a moment ago opens on the photo browser; the
        // events are chosen in the window. On the photo browser the places
        // see no events view.
        c->returnToEvents();
        KRVirtualScreen::drain();
        EXPECT_EQ(DBMainWindow()->showFilmRolls(), c->showFilmRolls());
        EXPECT_EQ(browser->eventView(), static_cast<NSView *>(c->eventViewController()->eventView()));
        c->switchToOrganizeView();
        KRVirtualScreen::drain();
        EXPECT_EQ(browser->eventView(), nullptr) << "the window does not show its events";
        DBEventView *split = DBMainWindow()->eventView();
        ASSERT_NE(split, nullptr) << "the events grid, made when asked";
        KREventViewController *events = c->eventViewController();
        ASSERT_NE(events, nullptr);
        EXPECT_EQ(split, events->eventView()->upgradeEventView());

        c->switchToEventView();
        KRVirtualScreen::drain();
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(events));
        EXPECT_EQ(browser->eventView(), static_cast<NSView *>(events->eventView()));
        browser->updateInlineCaptionEditor(-1, 2);  // what a closing places menu sends: no editor open stays so
        EXPECT_EQ(browser->eventView(), static_cast<NSView *>(events->eventView()));
    });
}

}  // namespace
