// The main-area controller base: placards taking room from each edge of
// their parent and giving it back (frames by hand from the parent's and the
// placard's sizes), the animation running inside the call, the log entry of
// a mode that does not answer a question it must, the toolbar emptied for a
// new build, and text editing ended when the controller is installed.
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"
#include "Utils/KRLogger.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "model/KRStack.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "ui/controls/KRViewController.h"
#include "ui/controls/OurSplitView.h"
#include "platform/AppKit/NSScrollView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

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
    DBDocument *document() override { return shown; }
    NSWindow *documentWindow() override { return window; }
    ImportPhotoViewer *photoViewer() override { return nullptr; }
    NSView *albumView() override { return sourceList; }
    void editImageUsingPreference(const id &sender) override { commands.emplace_back("edit", sender.get()); }
    void deleteSelectedImages(const id &sender) override { commands.emplace_back("delete", sender.get()); }
    void selectAlbum(DBAlbum *) override {}
    std::vector<std::pair<std::string, NSObject *>> commands;  // what was asked, by whom
    DBDocument *shown = nullptr;
    NSWindow *window = nullptr;
    NSView *sourceList = nullptr;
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

namespace {

// A mode with a resizable placard that keeps its size preference.
class SizedMode : public BareMode {
public:
    float placardSizePreference() override { return preference; }
    void setPlacardSizePreference(float size) override { preference = size; }
    bool placardSizePinnedPreference() override { return pinned; }
    void setPlacardSizePinnedPreference(bool flag) override { pinned = flag; }
    float preference = 0;
    bool pinned = false;
};

}  // namespace

// In a split: the placard first at the top (stacked) and at the left (side
// by side), after the parent at the bottom and at the right, the divider 10
// thick. The first pane takes its target length (the placard's, or the
// parent's less the placard's), the second what is left beyond the divider;
// removal puts the parent back with its whole frame.
TEST_F(ViewControllerTest, ASplitPlacardSharesASplitViewWithItsParent) {
    struct Row {
        KRPlacardPosition position;
        bool placardFirst, sideBySide;
        NSRect placard, parent;  // in the split view, which is flipped
    } rows[] = {
        {KRPlacardSplitTop, true, false, NSMakeRect(0, 0, 400, 40), NSMakeRect(0, 50, 400, 250)},
        {KRPlacardSplitBottom, false, false, NSMakeRect(0, 270, 400, 30), NSMakeRect(0, 0, 400, 260)},
        {KRPlacardSplitLeft, true, true, NSMakeRect(0, 0, 120, 300), NSMakeRect(130, 0, 270, 300)},
        {KRPlacardSplitRight, false, true, NSMakeRect(290, 0, 110, 300), NSMakeRect(0, 0, 280, 300)},
    };
    for (bool animate : {false, true})
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << "position " << row.position << " animated " << animate);
            mMode->installPlacardView(mPlacard.get(), row.position, animate);
            OurSplitView *split = mMode->placardSplitView();
            ASSERT_NE(split, nullptr);
            EXPECT_EQ(split->superview(), mContainer.get());
            EXPECT_EQ(split->frame(), NSMakeRect(0, 0, 400, 300));
            EXPECT_EQ(split->isVertical(), row.sideBySide);
            EXPECT_EQ(split->dividerThickness(), 10);
            EXPECT_EQ(split->delegate(), static_cast<NSObject *>(mMode.get()));
            ASSERT_EQ(split->subviewList().size(), 2u);
            EXPECT_EQ(split->subviewList()[row.placardFirst ? 0 : 1].get(), mPlacard.get());
            EXPECT_EQ(mPlacard->frame(), row.placard);
            EXPECT_EQ(mParent->frame(), row.parent);
            EXPECT_EQ(mParent->superview(), static_cast<NSView *>(split));

            mMode->removePlacardView();
            EXPECT_EQ(mMode->placardSplitView(), nullptr);
            EXPECT_EQ(mPlacard->superview(), nullptr);
            EXPECT_EQ(mParent->superview(), mContainer.get());
            EXPECT_EQ(mParent->frame(), NSMakeRect(0, 0, 400, 300));
            ASSERT_EQ(mContainer->subviews()->count(), 1u);
            EXPECT_EQ(mPlacard->autoresizingMask(), unsigned(NSViewWidthSizable));
            mPlacard->setFrame(NSMakeRect(0, 0, 120, 40));
        }
}

// The size a placard gets, from its minimum, maximum (0: the parent's 300),
// preference (0: its own 40) and pinning (the extreme away from the
// preference).
TEST_F(ViewControllerTest, APlacardsSizeComesFromItsLimitsItsPreferenceAndItsPinning) {
    auto mode = makeRef<SizedMode>();
    mode->setPlacardParentView(mParent.get());
    struct Row {
        float minimum, maximum, preference;
        bool pinned;
        float expected;
    } rows[] = {
        {0, 0, 0, false, 40},     {0, 0, 500, false, 300},  {60, 0, 0, false, 60},    {0, 30, 0, false, 30},
        {20, 200, 90, false, 90}, {20, 200, 50, true, 200}, {20, 200, 150, true, 20}, {20, 200, 110, true, 20},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.minimum << " " << row.maximum << " " << row.preference << " " << row.pinned);
        mode->setPlacardMinSize(row.minimum);
        mode->setPlacardMaxSize(row.maximum);
        mode->preference = row.preference;
        mode->pinned = row.pinned;
        mode->installPlacardView(mPlacard.get(), KRPlacardSplitTop, false);
        EXPECT_EQ(mPlacard->frame().size.height, row.expected);
        mode->removePlacardView();
        mPlacard->setFrame(NSMakeRect(0, 0, 120, 40));
    }
}

// A drag of the divider makes the placard's size the unpinned preference;
// a double click pins the placard at the far extreme and a second one
// brings it back to the preference, neither storing a size.
TEST_F(ViewControllerTest, TheDividerKeepsTheDraggedSizeAndADoubleClickTogglesTheExtreme) {
    auto mode = makeRef<SizedMode>();
    mode->setPlacardParentView(mParent.get());
    mode->setPlacardMinSize(30);
    mode->setPlacardMaxSize(200);
    mode->preference = 60;
    mode->installPlacardView(mPlacard.get(), KRPlacardSplitTop, false);
    OurSplitView *split = mode->placardSplitView();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->firstSubviewLength(), 60);
    split->setFirstSubviewLength(90);  // as a drag leaves it
    EXPECT_EQ(mode->preference, 90);
    EXPECT_FALSE(mode->pinned);
    auto answer = kr_cast<NSNumber>(mode->performSelector(SEL("splitViewDoubleClicked:"), id(split)));  // as the split view asks
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->boolValue());
    EXPECT_TRUE(mode->pinned);
    EXPECT_EQ(split->firstSubviewLength(), 200);
    EXPECT_EQ(mode->preference, 90);
    EXPECT_TRUE(mode->splitViewDoubleClicked(split));
    EXPECT_FALSE(mode->pinned);
    EXPECT_EQ(split->firstSubviewLength(), 90);
    EXPECT_EQ(mode->preference, 90);
    mode->removePlacardView();
}

// The divider's limits for each edge (split 400 x 300, minimum 30, maximum
// 200); other dividers and a mode without a minimum keep the proposal.
TEST_F(ViewControllerTest, TheDividerIsHeldBetweenThePlacardsLimits) {
    auto split = makeRef<OurSplitView>(NSMakeRect(0, 0, 400, 300));
    struct Row {
        KRPlacardPosition position;
        CGFloat minimum, maximum;
    } rows[] = {
        {KRPlacardSplitTop, 30, 200},     {KRPlacardSplitLeft, 30, 200},   {KRPlacardSplitBottom, 100, 270},
        {KRPlacardAtBottom, 100, 270},    {KRPlacardSplitRight, 200, 370}, {KRPlacardAtRight, 200, 370},
    };
    auto big = makeRef<NSView>(NSMakeRect(0, 0, 400, 300));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.position);
        mMode->setPlacardMinSize(30);
        mMode->setPlacardMaxSize(200);
        mMode->installPlacardView(mPlacard.get(), row.position, false);
        EXPECT_EQ(mMode->splitViewConstrainMinCoordinate(split.get(), 5, 0), row.minimum);
        EXPECT_EQ(mMode->splitViewConstrainMaxCoordinate(split.get(), 395, 0), row.maximum);
        EXPECT_EQ(mMode->splitViewConstrainMinCoordinate(split.get(), 5, 1), 5);
        EXPECT_EQ(mMode->splitViewConstrainMaxCoordinate(split.get(), 395, 1), 395);
        mMode->setPlacardMinSize(0);
        EXPECT_EQ(mMode->splitViewConstrainMinCoordinate(split.get(), 5, 0), 5);
        mMode->removePlacardView();
        mPlacard->setFrame(NSMakeRect(0, 0, 120, 40));
    }
}

// Resizing the split view: stretching the last pane keeps the first one's
// length, stretching the first moves the others along.
TEST_F(ViewControllerTest, ASplitsPanesStretchAtTheLastOrTheFirst) {
    auto split = makeRef<OurSplitView>(NSMakeRect(0, 0, 400, 300));
    auto a = makeRef<NSView>(NSMakeRect(0, 0, 400, 100));
    auto b = makeRef<NSView>(NSMakeRect(0, 110, 400, 190));
    split->addSubview(a);
    split->addSubview(b);
    split->setFrameSize(NSMakeSize(500, 360));  // the panes as they were before the resize
    a->setFrame(NSMakeRect(0, 0, 400, 100));
    b->setFrame(NSMakeRect(0, 110, 400, 190));
    KRViewController::_splitViewResizeSubviewsStretchingLast(split.get(), NSMakeSize(400, 300));
    EXPECT_EQ(a->frame(), NSMakeRect(0, 0, 500, 100));
    EXPECT_EQ(b->frame(), NSMakeRect(0, 110, 500, 250));
    split->setFrameSize(NSMakeSize(450, 400));
    a->setFrame(NSMakeRect(0, 0, 500, 100));
    b->setFrame(NSMakeRect(0, 110, 500, 250));
    KRViewController::_splitViewResizeSubviewsStretchingFirst(split.get(), NSMakeSize(500, 360));
    EXPECT_EQ(a->frame(), NSMakeRect(0, 0, 450, 140));
    EXPECT_EQ(b->frame(), NSMakeRect(0, 150, 450, 250));
}

// While a placard at the left shrinks away, the divider thins with it once
// the placard is narrower than the divider.
TEST_F(ViewControllerTest, RemovingASplitPlacardThinsTheDividerWithIt) {
    mMode->installPlacardView(mPlacard.get(), KRPlacardSplitLeft, false);
    OurSplitView *split = mMode->placardSplitView();
    ASSERT_NE(split, nullptr);
    std::vector<std::pair<CGFloat, CGFloat>> seen;  // placard width, divider
    Ref<NSTimer> sampler = NSTimer::scheduledTimerWithTimeInterval(0.005, true, [&](NSTimer *) {
        if (mMode->placardSplitView()) seen.emplace_back(mPlacard->frame().size.width, split->dividerThickness());
    });
    mMode->removePlacardView();
    sampler->invalidate();
    ASSERT_FALSE(seen.empty());
    bool thinned = false;
    for (const auto &[width, divider] : seen) {
        if (width <= 0)
            continue;  // the end state, set once the time is up
        EXPECT_EQ(divider, width < 10 ? width : 10) << width;
        thinned = thinned || (width < 10 && divider < 10);
    }
    EXPECT_TRUE(thinned);
}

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
    EXPECT_FALSE(mMode->validateMenuItem(nullptr));
    EXPECT_FALSE(mMode->hasSelection());
    mMode->setCurrentPhoto(nullptr, nullptr);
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
                            "BareMode must override -validateMenuItem:",
                            "BareMode must override -(BOOL)hasSelection",
                            "BareMode must override -setCurrentPhoto:album:",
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

namespace {

// A main view that takes the keyboard.
class KeyView : public NSView {
public:
    using NSView::NSView;
    bool acceptsFirstResponder() const override { return true; }
};

// The shared magnifier, as the calls a mode makes on it.
class FakeMagnifier : public KRMagnifierController {
public:
    bool isActive() override { return active; }
    KRPhotoInfo *currentPhoto() override { return nullptr; }
    void setDelegate(KRViewController *d) override { delegate = d; }
    void showPhotoAtIndex(long index, KRPhotoList *, NSRect f, NSWindow *, NSRect, KRToolbarView *bar, NSView *list) override {
        calls.push_back("show " + std::to_string(index));
        frame = f;
        toolbar = bar;
        sourceList = list;
        active = true;
    }
    void setShowsDetails(bool flag) override { calls.push_back(flag ? "details" : "no details"); }
    void setExceptionList(KRPhotoList *list) override { calls.push_back(list ? "exceptions" : "no exceptions"); }
    void animateOn() override { calls.push_back("animate on"); }
    void animateToEdit() override { calls.push_back("animate to edit"); }
    void dismiss() override { calls.push_back("dismiss"); }
    void redraw() override { calls.push_back("redraw"); }
    void startPeopleMode() override { calls.push_back("people"); }
    bool active = false;
    KRViewController *delegate = nullptr;
    NSRect frame{};
    KRToolbarView *toolbar = nullptr;
    NSView *sourceList = nullptr;
    std::vector<std::string> calls;
};

// A source list that counts the clicks it is given.
class ClickedView : public NSView {
public:
    using NSView::NSView;
    void mouseDown(NSEvent *) override { ++clicks; }
    int clicks = 0;
};

}  // namespace

// Shown over the main view's scroll view (its frame on the screen) with the
// mode's toolbar and without details; shown again while up, it is not
// animated on again; the mode's removal dismisses it; its closing leaves
// the mode without it and the main view first in its window.
TEST_F(ViewControllerTest, TheMagnifierOpensOverTheMainViewsScrollViewAndClosesWithTheMode) {
    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 400, 300), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->makeKeyAndOrderFront(nullptr);
    auto scroll = makeRef<NSScrollView>(NSMakeRect(20, 30, 300, 200));
    auto main = makeRef<KeyView>(NSMakeRect(0, 0, 300, 200));
    scroll->setDocumentView(main);
    window->contentView()->addSubview(scroll);
    auto bar = makeRef<KRToolbarView>(NSMakeRect(0, 0, 400, 30));
    mMode->connect(main, bar);
    FakeMagnifier magnifier;
    KRMagnifierController::setShared(&magnifier);
    FakeWindowController owner;
    owner.window = window.get();
    auto list = makeRef<ClickedView>(NSMakeRect(0, 0, 100, 300));
    owner.sourceList = list.get();
    mMode->setController(&owner);

    mMode->showMagnifierForPhotoAtIndex(-1, nullptr, NSZeroRect);
    EXPECT_TRUE(magnifier.calls.empty());
    EXPECT_EQ(mMode->magnifyController(), nullptr);
    mMode->showMagnifierForPhotoAtIndex(3, nullptr, NSZeroRect);
    EXPECT_EQ(mMode->magnifyController(), &magnifier);
    EXPECT_EQ(magnifier.delegate, mMode.get());
    EXPECT_EQ(magnifier.frame, NSMakeRect(120, 130, 300, 200));
    EXPECT_EQ(magnifier.toolbar, bar.get());
    EXPECT_EQ(magnifier.sourceList, list.get());
    mMode->passEventToSourceList(nullptr, nullptr);
    EXPECT_EQ(list->clicks, 1);
    EXPECT_EQ(magnifier.calls, (std::vector<std::string>{"show 3", "no details", "no exceptions", "animate on"}));
    magnifier.calls.clear();
    mMode->showMagnifierForPhotoAtIndex(4, nullptr, NSZeroRect);
    EXPECT_EQ(magnifier.calls, (std::vector<std::string>{"show 4", "no details", "no exceptions"}));
    magnifier.calls.clear();
    mMode->startPeopleMode(nullptr);
    mMode->viewWasRemoved();
    EXPECT_EQ(magnifier.calls, (std::vector<std::string>{"people", "dismiss"}));
    mMode->magnifierIsClosing();
    EXPECT_EQ(mMode->magnifyController(), nullptr);
    EXPECT_EQ(window->firstResponder(), static_cast<NSResponder *>(main.get()));
    magnifier.calls.clear();
    mMode->dismissMagnifier();  // none attached: nothing
    mMode->setMagnifyController(&magnifier);
    EXPECT_EQ(magnifier.calls, (std::vector<std::string>{"animate to edit"}));
    KRMagnifierController::setShared(nullptr);
    window->close();
}

namespace {

// A mode that counts its preparation stages; its layout makes its views
// and asks for its main view (which must not load the layout again). Its
// preheat may hold on until told, and its setup may fail.
class StagedMode : public KRViewController {
public:
    void _preheat() override {
        ++preheats;
        if (holdPreheat) {
            preheatEntered.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            preheatFinished = true;
        }
    }
    void _loadNib() override {
        ++loads;
        preheatFinishedAtLoad = preheatFinished.load();
        mParentView = makeRef<NSView>(NSMakeRect(0, 0, 300, 200));
        mMainView = makeRef<NSView>(NSMakeRect(0, 0, 300, 200));
        mainView();
    }
    void _setup() override {
        ++setups;
        if (failSetup) throw std::runtime_error("setup failed");
    }
    std::atomic<int> preheats{0}, loads{0}, setups{0};
    std::atomic<bool> preheatFinished{false}, preheatFinishedAtLoad{false};
    bool holdPreheat = false, failSetup = false;
    std::promise<void> preheatEntered;
};

}  // namespace

// Each stage runs once, the earlier ones first; asking for a view loads the
// layout; a stage whose hook fails stays done and is not run again.
TEST_F(ViewControllerTest, ThePreparationStagesRunOnceAndInOrder) {
    auto mode = makeRef<StagedMode>();
    EXPECT_FALSE(mode->preheatDone() || mode->loadNibDone() || mode->setupDone());
    NSView *main = mode->mainView();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(mode->parentView()->frame(), NSMakeRect(0, 0, 300, 200));
    mode->mainView();
    mode->placardView();
    mode->placardParentView();
    EXPECT_EQ(mode->preheats, 1);
    EXPECT_EQ(mode->loads, 1);
    EXPECT_EQ(mode->setups, 0);
    EXPECT_TRUE(mode->preheatDone() && mode->loadNibDone());
    EXPECT_FALSE(mode->setupDone());
    mode->setup();
    mode->setup();
    EXPECT_EQ(mode->setups, 1);
    EXPECT_TRUE(mode->setupDone());

    auto failing = makeRef<StagedMode>();
    failing->failSetup = true;
    EXPECT_THROW(failing->setup(), std::runtime_error);
    EXPECT_TRUE(failing->setupDone());
    EXPECT_NO_THROW(failing->setup());
    EXPECT_EQ(failing->preheats, 1);
    EXPECT_EQ(failing->loads, 1);
    EXPECT_EQ(failing->setups, 1);
}

// A preheat running on its own thread holds the layout back until it ends.
TEST_F(ViewControllerTest, TheLayoutWaitsForAPreheatRunningOnItsOwnThread) {
    auto mode = makeRef<StagedMode>();
    mode->holdPreheat = true;
    std::future<void> entered = mode->preheatEntered.get_future();
    std::thread preheating([&] { mode->preheat(); });
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    mode->mainView();
    preheating.join();
    EXPECT_TRUE(mode->preheatFinishedAtLoad);
    EXPECT_EQ(mode->preheats, 1);
    EXPECT_EQ(mode->loads, 1);
}

namespace {

// A mode whose selection is a list it keeps.
class SelectingMode : public BareMode {
public:
    KRSelectionList *retrieveSelection() override { return KRSelectionListNewCopy(&held); }
    void installSelection(KRSelectionList *selection) override {
        held.removeAll();
        held.insertSelectionList(selection, false, 0);
        ++installs;
    }
    KRSelectionList held;
    int installs = 0;
};

}  // namespace

// The current photo is the first selected entry only when that is a photo;
// selecting none installs an empty list; the magnifier's edit and delete go
// to the window with the mode as sender; flip is off; torn down, the mode
// has no window.
TEST_F(ViewControllerTest, TheCurrentPhotoTheSelectionAndTheWindowsCommands) {
    auto mode = makeRef<SelectingMode>();
    auto *photo = new KRPhotoInfo(nullptr, nullptr);
    auto *event = new KRRoll();
    auto *stack = new KRStack();
    const struct {
        const char *what;
        std::vector<KRSelectable *> entries;
        KRPhotoInfo *current;
    } rows[] = {
        {"nothing", {}, nullptr},
        {"a photo", {photo}, photo},
        {"a photo after an event", {event, photo}, nullptr},
        {"a photo after a stack", {stack, photo}, nullptr},
        {"a photo before an event", {photo, event}, photo},
    };
    for (const auto &row : rows) {
        mode->held.removeAll();
        for (KRSelectable *entry : row.entries) mode->held.insertSelectable(entry, false, mode->held.count());
        EXPECT_EQ(mode->currentPhoto(), row.current) << row.what;
    }
    mode->selectNone();
    EXPECT_EQ(mode->installs, 1);
    EXPECT_EQ(mode->held.count(), 0);
    photo->release();
    event->release();
    stack->release();

    FakeWindowController owner;
    mode->setController(&owner);
    mode->selectAll();  // no library document: nothing to select from
    EXPECT_EQ(mode->installs, 1);
    mode->editPhoto(nullptr);
    mode->deleteCurrentPhoto(nullptr);
    using Command = std::pair<std::string, NSObject *>;
    EXPECT_EQ(owner.commands, (std::vector<Command>{{"edit", mode.get()}, {"delete", mode.get()}}));
    EXPECT_FALSE(mode->validateFlip());
    EXPECT_FALSE(mode->flipIsActive());
    mode->toggleFlip();
    EXPECT_FALSE(mode->supportsFindCommand());
    EXPECT_FALSE(mode->mainViewInstalled());
    mode->viewWasInstalled();
    EXPECT_TRUE(mode->mainViewInstalled());
    mode->viewWasRemoved();
    EXPECT_FALSE(mode->mainViewInstalled());
    mode->teardown();
    EXPECT_EQ(mode->controller(), nullptr);
    mode->editPhoto(nullptr);  // no window: nothing
    EXPECT_EQ(owner.commands.size(), 2u);
}
