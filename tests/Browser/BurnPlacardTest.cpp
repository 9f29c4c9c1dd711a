// The photo view's disc-burn placard over a converted sample library of 12
// photos: the burn item arms a burn and the view shown in the library
// window puts the placard below its grid (a view not shown does not), the
// placard's texts name the album and what the drives hold (drives of the
// test's own, as the program's come from the system), Burn reports that no
// disc recorder is found, and Cancel disarms and takes the placard away.
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/Browser/PhotoViewerTestSupport.h"
#include "tests/Album/AlbumSampleLibrary.h"

#include "Browser/views/BurnInfo.h"
#include "Browser/views/PhotoDisplay.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSNotification.h"

using namespace pvtest;

namespace {

struct Drives : KRBurnerSource {
    std::vector<KRBurnerState> burners() override { return list; }
    std::vector<KRBurnerState> list;
};

// The library window: what it shows and which view is displayed.
struct Window : FakeArchiveHost {
    Album *currentAlbum() override { return album; }
    KRViewController *currentDisplay() override { return display; }
    Album *album = nullptr;
    KRViewController *display = nullptr;
};

std::string str(NSTextField *field) { return field->stringValue()->UTF8String(); }

class BurnPlacardTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        pinEnvironment();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1));
        NSApplication::sharedApplication();  // the buttons send their actions through it
        openLibrary(12);
        if (HasFatalFailure()) return;
        db->beginWriteTransaction();
        album = Album::initWithDB(db, 500001, false);
        album->addWithArray(photos);
        album->setName("Harbour"_ns);
        db->endTransaction();
        KRSetBurnerSource(&drives);
        display = makeRef<PhotoDisplay>();
        display->setController(&window);
        display->loadNib();
        window.album = album.get();
        window.display = display.get();
    }
    void TearDown() override {
        if (display && display->showingBurnPlacard()) BurnInfo::postDisarmed(nullptr);
        display = nullptr;
        KRSetBurnerSource(nullptr);
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
    }
    BurnInfo *placard() { return display->burnPlacard(); }
    bool placardInView() { return placard() && placard()->superview() != nullptr; }

    Drives drives;
    Window window;
    Ref<Album> album;
    Ref<PhotoDisplay> display;
};

}  // namespace

TEST_F(BurnPlacardTest, TheBurnItemArmsAndTheShownViewPutsUpThePlacard) {
    ASSERT_TRUE(placard());
    EXPECT_FALSE(placardInView());
    display->burnAction(nullptr);
    EXPECT_TRUE(display->showingBurnPlacard());
    EXPECT_TRUE(placardInView());
    EXPECT_EQ(placard()->superview(), display->parentView());
    BurnInfo::postDisarmed(nullptr);
    EXPECT_FALSE(display->showingBurnPlacard());
    EXPECT_FALSE(placardInView());

    // Another view is displayed: the arming leaves this one alone.
    window.display = nullptr;
    BurnInfo::postArmed(nullptr);
    EXPECT_FALSE(display->showingBurnPlacard());
    EXPECT_FALSE(placardInView());
}

TEST_F(BurnPlacardTest, TheTextsNameTheAlbumAndWhatTheDrivesHold) {
    struct Case {
        std::vector<KRBurnerState> drives;
        const char *drive;
        bool burnable;
    } cases[] = {
        {{}, "No disc drive was found.", false},
        {{{"/dev/sr0", false, false}}, "Insert a blank disc.", false},
        {{{"/dev/sr0", true, false}}, "The disc in /dev/sr0 is not blank.", false},
        {{{"/dev/sr0", true, false}, {"/dev/sr1", true, true}}, "A blank disc is in /dev/sr1.", true},
    };
    display->burnAction(nullptr);
    for (const Case &c : cases) {
        drives.list = c.drives;
        display->updateStatus();  // the shown placard reads them again
        EXPECT_EQ(str(placard()->driveField()), c.drive);
        EXPECT_EQ(placard()->burnButton()->isEnabled(), c.burnable) << c.drive;
        EXPECT_EQ(str(placard()->contentsField()), "Burn “Harbour” (12 photos) onto a disc");
    }
    window.album = nullptr;
    placard()->updateData(true);
    EXPECT_EQ(str(placard()->contentsField()), "Choose an album to burn");
    EXPECT_FALSE(placard()->burnButton()->isEnabled());
}

TEST_F(BurnPlacardTest, BurnReportsNoRecorderAndCancelDisarms) {
    drives.list = {{"/dev/sr0", true, true}};
    display->burnAction(nullptr);
    ASSERT_TRUE(placardInView());
    placard()->burnButton()->performClick(nullptr);
    EXPECT_EQ(str(placard()->driveField()), "No disc recorder was found: discs cannot be burned here.");
    EXPECT_TRUE(placardInView()) << "the placard stays";
    placard()->cancelButton()->performClick(nullptr);
    EXPECT_FALSE(display->showingBurnPlacard());
    EXPECT_FALSE(placardInView());
}
