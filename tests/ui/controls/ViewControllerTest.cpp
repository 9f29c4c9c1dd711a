// The main-area controller base: placards taking room from each edge of
// their parent and giving it back (frames by hand from the parent's and the
// placard's sizes), the animation running inside the call, the log entry of
// a mode that does not answer a question it must, the toolbar emptied for a
// new build, and text editing ended when the controller is installed.
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSRunLoop.h"
#include "Utils/KRLogger.h"
#include "model/KRSelectionList.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "ui/controls/KRViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace {

// A mode that answers none of the base's questions and counts its frees.
class BareMode : public KRViewController {
    KR_DECLARE_CLASS(BareMode, KRViewController)
public:
    BareMode() = default;
    void freeToolbar() override { ++freed; }
    void connect(const Ref<NSView> &main, const Ref<KRToolbarView> &bar) { mMainView = main, mToolbarView = bar; }
    int freed = 0;
};

// The library window as the mode sees it.
class FakeWindowController : public ImportArchiveController {
public:
    void switchImportToImportView(Album *) override {}
    DBDocument *document() override { return nullptr; }
    NSWindow *documentWindow() override { return window; }
    NSWindow *window = nullptr;
};

class ViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("view-controller-test", NSMakeSize(1024, 768)));
        mContainer = makeRef<NSView>(NSMakeRect(0, 0, 400, 300));
        mParent = makeRef<NSView>(NSMakeRect(0, 0, 400, 300));
        mContainer->addSubview(mParent);
        mPlacard = makeRef<NSView>(NSMakeRect(0, 0, 120, 40));
        mPlacard->setAutoresizingMask(NSViewWidthSizable);
        mMode = makeRef<BareMode>();
        mMode->setPlacardParentView(mParent.get());
    }
    void TearDown() override { mSession.finish(std::make_unique<KRVirtualScreen>()); }

    fixtures::VirtualScreenSession mSession;
    Ref<NSView> mContainer, mParent, mPlacard;
    Ref<BareMode> mMode;
};

}  // namespace

KR_DEFINE_CLASS(BareMode, KRViewController)

// Parent 400x300 at the origin; a placard 120 wide and 40 high.
TEST_F(ViewControllerTest, APlacardTakesItsRoomFromItsEdgeAndGivesItBack) {
    struct Row {
        KRPlacardPosition position;
        NSRect placard, parent;
    } rows[] = {
        {KRPlacardAtBottom, NSMakeRect(0, 0, 400, 40), NSMakeRect(0, 40, 400, 260)},
        {KRPlacardAtTop, NSMakeRect(0, 260, 400, 40), NSMakeRect(0, 0, 400, 260)},
        {KRPlacardAtLeft, NSMakeRect(0, 0, 120, 300), NSMakeRect(120, 0, 280, 300)},
        {KRPlacardAtRight, NSMakeRect(280, 0, 120, 300), NSMakeRect(0, 0, 280, 300)},
    };
    for (bool animate : {false, true})
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << "position " << row.position << " animated " << animate);
            mMode->installPlacardView(mPlacard.get(), row.position, animate);
            EXPECT_TRUE(mMode->showingPlacardView());
            EXPECT_EQ(mMode->placardView(), mPlacard.get());
            EXPECT_EQ(mPlacard->superview(), mContainer.get());
            EXPECT_EQ(mPlacard->frame(), row.placard);
            EXPECT_EQ(mParent->frame(), row.parent);
            EXPECT_EQ(mPlacard->autoresizingMask(), unsigned(NSViewWidthSizable));

            const NSRect before = mPlacard->frame();
            mMode->removePlacardView();
            EXPECT_FALSE(mMode->showingPlacardView());
            EXPECT_EQ(mPlacard->superview(), nullptr);
            EXPECT_EQ(mPlacard->frame(), before);
            EXPECT_EQ(mPlacard->autoresizingMask(), unsigned(NSViewWidthSizable));
            EXPECT_EQ(mParent->frame(), NSMakeRect(0, 0, 400, 300));
            mPlacard->setFrame(NSMakeRect(0, 0, 120, 40));
        }
}

// A second placard replaces the first; one as tall as the parent (or more)
// takes all of it.
TEST_F(ViewControllerTest, ANewPlacardReplacesTheShownOneAndNoneGrowsPastItsParent) {
    auto tall = makeRef<NSView>(NSMakeRect(0, 0, 400, 500));
    mMode->installPlacardView(mPlacard.get(), KRPlacardAtBottom, false);
    mMode->installPlacardView(tall.get(), KRPlacardAtTop, false);
    EXPECT_EQ(mPlacard->superview(), nullptr);
    EXPECT_EQ(tall->frame(), NSMakeRect(0, 0, 400, 300));
    EXPECT_EQ(mParent->frame(), NSMakeRect(0, 0, 400, 0));
    mMode->removePlacardView();
    EXPECT_EQ(mParent->frame(), NSMakeRect(0, 0, 400, 300));
}

// The 40-pixel bar takes sqrt(40/1500) + 0.05 s; meanwhile the run loop goes
// on and sees the bar between its start and its end size, never shrinking.
TEST_F(ViewControllerTest, AnAnimatedPlacardGrowsInsideTheCallWhileTheRunLoopGoesOn) {
    EXPECT_NEAR(KRViewController::_placardAnimationResizeTimeFrom(0, 40), 0.21329931, 1e-6);
    EXPECT_NEAR(KRViewController::_placardAnimationResizeTimeFrom(300, 0), 0.49721360, 1e-6);
    std::vector<CGFloat> seen;
    Ref<NSTimer> sampler = NSTimer::scheduledTimerWithTimeInterval(
        0.02, true, [&](NSTimer *) { seen.push_back(mPlacard->superview() ? mPlacard->frame().size.height : -1); });
    const auto started = std::chrono::steady_clock::now();
    mMode->installPlacardView(mPlacard.get(), KRPlacardAtBottom, true);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    sampler->invalidate();
    EXPECT_GE(took, 0.2);
    EXPECT_LT(took, 5.0);
    ASSERT_GE(seen.size(), 3u);
    bool between = false;
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], 0);
        EXPECT_LE(seen[i], 40);
        if (i) {
            EXPECT_GE(seen[i], seen[i - 1]);
        }
        between = between || (seen[i] > 0 && seen[i] < 40);
    }
    EXPECT_TRUE(between);
}

// Each question a mode must answer writes one entry naming the mode; the
// selection it returns is a new, empty list the caller deletes.
TEST_F(ViewControllerTest, AModeThatDoesNotAnswerIsNamedInTheLog) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "KRLogger_File"_ns);
    defaults->setBool(false, "KRLogger_Console"_ns);
    NSFileManager::defaultManager()->createDirectoryAtPath(NSString::stringWithUTF8String(mSession.home + "/Desktop"), true, nullptr);
    KRLogger::resetSharedLogger();

    KRSelectionList *selection = mMode->retrieveSelection();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->count(), 0);
    delete selection;
    mMode->installSelection(nullptr);
    mMode->currentAlbumWillSwitch(nullptr);
    EXPECT_EQ(mMode->updateStatus(), nullptr);
    EXPECT_FALSE(mMode->supportsResizeSlider());
    EXPECT_EQ(mMode->sizeIncrement(), 1.0);
    KRLogger::resetSharedLogger();  // closes the file

    Ref<NSString> path = KRLogger::logFilePath();
    std::ifstream in(path->UTF8String());
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> messages;
    for (std::string line; std::getline(text, line);) {
        const std::string prefix = "KRViewController\tBad KRViewController subclass\t3\t";
        if (line.rfind(prefix, 0) == 0) messages.push_back(line.substr(prefix.size(), line.find('\t', prefix.size()) - prefix.size()));
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "BareMode must override -(ISelectionList*)retrieveSelection",
                            "BareMode must override -installSelection:",
                            "BareMode must override -currentAlbumWillSwitch:",
                            "BareMode must override -updateStatus",
                        }));
}

// Building the toolbar starts from an empty strip and lets the mode free
// the items it keeps (once for the layout's wake-up, once per rebuild).
TEST_F(ViewControllerTest, TheToolbarIsEmptiedAndItsItemsFreedBeforeEachBuild) {
    auto bar = makeRef<KRToolbarView>(NSMakeRect(0, 0, 400, 40));
    bar->addItem(KRToolbarItem::flexibleSpaceItem());
    bar->addItem(KRToolbarItem::overflowItem());
    auto main = makeRef<NSView>(NSMakeRect(0, 0, 400, 300));
    mMode->connect(main, bar);
    EXPECT_EQ(mMode->toolbar(), bar.get());
    EXPECT_EQ(mMode->mainView(), main.get());
    mMode->awakeFromNib();
    EXPECT_TRUE(bar->items().empty());
    EXPECT_EQ(mMode->freed, 1);
    bar->addItem(KRToolbarItem::flexibleSpaceItem());
    mMode->initToolbar();
    EXPECT_TRUE(bar->items().empty());
    EXPECT_EQ(mMode->freed, 2);
}

// Installed, the mode ends the typing in its window: the field keeps the
// text as typed and is no longer the one being edited.
TEST_F(ViewControllerTest, InstallingTheModeEndsTypingInItsWindow) {
    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 300, 200), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->makeKeyAndOrderFront(nullptr);
    auto field = makeRef<NSTextField>(NSMakeRect(10, 10, 200, 22));
    window->contentView()->addSubview(field);
    ASSERT_TRUE(window->makeFirstResponder(field.get()));
    field->insertText("Summer"_ns);
    ASSERT_TRUE(field->isEditing());

    FakeWindowController owner;
    owner.window = window.get();
    mMode->setController(&owner);
    EXPECT_EQ(mMode->controller(), &owner);
    EXPECT_EQ(mMode->document(), nullptr);
    mMode->viewWasInstalled();
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(field->stringValue()->isEqualToString("Summer"_ns));
    EXPECT_NE(window->firstResponder(), static_cast<NSResponder *>(field.get()));
    window->close();
}
