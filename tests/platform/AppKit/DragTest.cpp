// Drag and drop between windows of the virtual screen, and files dropped from
// outside: destination and source messages, operations, hostile destinations.
#include "KitTestSupport.h"

#include "platform/AppKit/NSDragging.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"

#include <functional>

using namespace krtest;

namespace {
inline constexpr NSStringConstant kRowType{"KRTestRowPboardType"};

// Starts a drag of "row 3" when pressed; hears how it ended.
class SourceView : public NSView, public NSDraggingSource {
public:
    using NSView::NSView;
    void mouseDown(NSEvent *event) override {
        auto board = NSPasteboard::pasteboardWithName(NSDragPboard);
        board->declareTypes(NSArray::arrayWithObjects(kRowType), nullptr);
        board->setString(NSSTR("row 3"), kRowType);
        dragImage(image, NSMakePoint(5, 5), NSZeroSize, event, board, this, true);
    }
    Ref<NSImage> image;  // the picture dragged (none by default)
    NSDragOperation draggingSourceOperationMaskForLocal(bool) override { return mask; }
    void draggedImageEndedAt(NSImage *, NSPoint, NSDragOperation op) override {
        ended = true;
        operation = op;
    }
    NSDragOperation mask = NSDragOperationEvery;
    bool ended = false;
    NSDragOperation operation = NSDragOperationNone;
};

class DestinationView : public NSView, public NSDraggingDestination {
public:
    using NSView::NSView;
    NSDragOperation draggingEntered(NSDraggingInfo *) override {
        ++entered;
        return answer;
    }
    void draggingExited(NSDraggingInfo *) override { ++exited; }
    bool performDragOperation(NSDraggingInfo *info) override {
        Ref<NSPasteboard> board = info->draggingPasteboard();
        received = board->stringForType(kRowType);
        files = kr_cast<NSArray>(board->propertyListForType(NSFilenamesPboardType));
        location = info->draggingLocation();
        maskAtDrop = info->draggingSourceOperationMask();
        if (onPerform) onPerform();
        return true;
    }
    void concludeDragOperation(NSDraggingInfo *) override { ++concluded; }
    NSDragOperation answer = NSDragOperationCopy;
    int entered = 0, exited = 0, concluded = 0;
    Ref<NSString> received;
    Ref<NSArray> files;
    NSPoint location{};
    NSDragOperation maskAtDrop = NSDragOperationNone;
    std::function<void()> onPerform;
};

class DragTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        left = makeWindow(NSMakeRect(100, 100, 200, 200));
        right = makeWindow(NSMakeRect(400, 100, 200, 200));
        source = makeRef<SourceView>(NSMakeRect(20, 20, 60, 60));
        left->contentView()->addSubview(source);
        target = makeRef<DestinationView>(NSMakeRect(20, 20, 100, 100));
        target->registerForDraggedTypes(NSArray::arrayWithObjects(kRowType, NSFilenamesPboardType));
        right->contentView()->addSubview(target);
    }
    // Press on the source, drag through the given screen points, release at the last.
    void dragTo(std::vector<NSPoint> path) {
        mScreen->mouseDown(KRVirtualScreen::screenCenterOfView(source.get()));
        for (NSPoint p : path) mScreen->mouseMove(p, true);
        mScreen->mouseUp(path.back());
        drain();
    }
    NSPoint targetCenter() const { return KRVirtualScreen::screenCenterOfView(target.get()); }
    Ref<NSWindow> left, right;
    Ref<SourceView> source;
    Ref<DestinationView> target;
};
}  // namespace

TEST_F(DragTest, RowDraggedIntoAnotherWindowIsDropped) {
    dragTo({NSMakePoint(300, 50), targetCenter(), targetCenter()});
    EXPECT_EQ(target->entered, 1);
    ASSERT_TRUE(target->received);
    EXPECT_TRUE(target->received->isEqualToString(NSSTR("row 3")));
    EXPECT_EQ(target->concluded, 1);
    EXPECT_EQ(target->location, right->convertScreenToBase(targetCenter()));
    EXPECT_TRUE(source->ended);
    EXPECT_EQ(source->operation, NSDragOperationCopy);
}

// The dragged image shows on the screen in a window of its own that lets the
// mouse through: it keeps the offset from the pointer it was given, follows
// the pointer to the drop and goes with the end of the drag.
TEST_F(DragTest, TheDraggedImageFollowsThePointerAndGoesAtTheDrop) {
    source->image = NSImage::imageWithSize(NSMakeSize(20, 10));
    source->image->lockFocus();
    NSColor::redColor()->set();
    NSRectFill(NSMakeRect(0, 0, 20, 10));
    source->image->unlockFocus();
    auto shownImages = [] {
        std::vector<NSWindow *> found;
        Ref<NSArray> windows = NSApplication::sharedApplication()->windows();
        for (NSUInteger i = 0; i < windows->count(); ++i)
            if (auto *w = kr_cast<NSWindow>(windows->objectAtIndex(i).get()); w && w->isVisible() && w->ignoresMouseEvents())
                found.push_back(w);
        return found;
    };
    NSRect atDrop = NSZeroRect;
    std::vector<uint8_t> red;
    target->onPerform = [&] {
        std::vector<NSWindow *> shown = shownImages();
        ASSERT_EQ(shown.size(), 1u) << "the image's window";
        atDrop = shown[0]->frame();
        shown[0]->display();
        red = pixel(shown[0], NSMakePoint(10, 5));
    };
    // Pressed at (150, 150) over the image's corner at (125, 125); the pointer
    // moves while the drag runs and is let go at (470, 170).
    const NSPoint path[] = {NSMakePoint(300, 50), targetCenter()};
    std::vector<Ref<NSTimer>> timers;
    auto during = [&](NSTimeInterval after, std::function<void()> work) {
        Ref<NSTimer> t = NSTimer::timerWithTimeInterval(after, false, [work](NSTimer *) { work(); });
        NSRunLoop::mainRunLoop()->addTimer(t.get(), NSEventTrackingRunLoopMode);
        timers.push_back(t);
    };
    during(0.02, [&] { mScreen->mouseMove(path[0], true); });
    during(0.04, [&] { mScreen->mouseMove(path[1], true); });
    during(0.06, [&] { mScreen->mouseUp(path[1]); });
    during(10, [&] { mScreen->mouseUp(path[1]); });  // the test's own deadline
    mScreen->mouseDown(KRVirtualScreen::screenCenterOfView(source.get()));
    drain();
    for (Ref<NSTimer> &t : timers) t->invalidate();
    ASSERT_EQ(targetCenter(), NSMakePoint(470, 170));
    EXPECT_EQ(atDrop, NSMakeRect(445, 145, 20, 10));
    ASSERT_EQ(red.size(), 4u);
    EXPECT_EQ(red[1], 255);
    EXPECT_EQ(red[2], 0);
    EXPECT_TRUE(shownImages().empty()) << "gone after the drop";
    EXPECT_TRUE(source->ended);
}

TEST_F(DragTest, NoDropWithoutAnAllowedOperation) {
    struct Case {
        const char *what;
        NSDragOperation sourceMask, destinationAnswer;
        bool releaseOnTarget;
        int exited;
    };
    const Case cases[] = {
        {"destination refuses", NSDragOperationEvery, NSDragOperationNone, true, 1},
        {"source allows only moves", NSDragOperationMove, NSDragOperationCopy, true, 1},
        {"released on the desktop", NSDragOperationEvery, NSDragOperationCopy, false, 1},
    };
    for (const Case &c : cases) {
        SetUp();
        source->mask = c.sourceMask;
        target->answer = c.destinationAnswer;
        std::vector<NSPoint> path{targetCenter()};
        if (!c.releaseOnTarget) path.push_back(NSMakePoint(1000, 800));
        dragTo(path);
        EXPECT_EQ(target->entered, 1) << c.what;
        EXPECT_EQ(target->exited, c.exited) << c.what;
        EXPECT_EQ(target->received, nullptr) << c.what;
        EXPECT_TRUE(source->ended) << c.what;
        EXPECT_EQ(source->operation, NSDragOperationNone) << c.what;
        TearDown();
    }
    SetUp();  // the fixture's own TearDown follows
}

// The modifier keys held at the release narrow what the destination is told
// the source allows: Control to a link, Option to a copy, Command to the
// generic operation, none of them when the source does not allow it.
TEST_F(DragTest, ModifierKeysNarrowTheSourcesOperations) {
    struct Case {
        unsigned long modifiers;
        NSDragOperation sourceMask, told;
    };
    const Case cases[] = {
        {0, NSDragOperationEvery, NSDragOperationEvery},
        {NSAlternateKeyMask, NSDragOperationEvery, NSDragOperationCopy},
        {NSControlKeyMask, NSDragOperationEvery, NSDragOperationLink},
        {NSCommandKeyMask, NSDragOperationEvery, NSDragOperationGeneric},
        {NSShiftKeyMask, NSDragOperationEvery, NSDragOperationEvery},
        {NSAlternateKeyMask, static_cast<NSDragOperation>(NSDragOperationMove | NSDragOperationCopy), NSDragOperationCopy},
        {NSControlKeyMask, NSDragOperationCopy, NSDragOperationNone},
    };
    for (const Case &c : cases) {
        source->mask = c.sourceMask;
        target->maskAtDrop = NSDragOperationNone;
        mScreen->mouseDown(KRVirtualScreen::screenCenterOfView(source.get()));
        mScreen->mouseMove(targetCenter(), true, c.modifiers);
        mScreen->mouseUp(targetCenter(), c.modifiers);
        drain();
        EXPECT_EQ(target->maskAtDrop, c.told) << c.modifiers << " " << c.sourceMask;
    }
}

TEST_F(DragTest, DestinationRemovesAndReleasesItselfWhileDropping) {
    DestinationView *raw = target.get();
    raw->onPerform = [raw] { raw->removeFromSuperview(); };
    target = nullptr;  // the window's view tree held the only other reference
    dragTo({NSMakePoint(480, 180)});
    EXPECT_TRUE(source->ended);
    EXPECT_EQ(source->operation, NSDragOperationCopy);
    EXPECT_TRUE(right->contentView()->subviewList().empty());
}

TEST_F(DragTest, FilesDroppedFromOutside) {
    auto paths = NSArray::arrayWithObjects(NSSTR("/tmp/a.jpg"), NSSTR("/tmp/b b.png"));
    NSPoint base = right->convertScreenToBase(targetCenter());
    EXPECT_EQ(KRDropFiles(right.get(), base, paths), NSDragOperationCopy);
    ASSERT_TRUE(target->files);
    EXPECT_TRUE(target->files->isEqual(paths));
    EXPECT_EQ(KRDropFiles(right.get(), NSMakePoint(5, 5), paths), NSDragOperationNone);  // no destination there
    EXPECT_EQ(KRDropFiles(right.get(), base, NSArray::array()), NSDragOperationNone);
}
