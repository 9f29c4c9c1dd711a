// Scrolling a view's point or rect into its clip view, the enclosing scroll
// view, and the document view's say in where its clip view scrolls.
#include "KitTestSupport.h"

#include <cmath>
#include <limits>

using namespace krtest;

namespace {

// A document that may adjust where its clip view scrolls: floors y (as a
// grid of whole rows does), or answers a rect of its choosing.
class AdjustingDocument : public NSView {
    KR_DECLARE_CLASS(AdjustingDocument, NSView)
public:
    AdjustingDocument() = default;
    explicit AdjustingDocument(NSRect frame) : NSView(frame) {}
    bool flipped = false;
    bool floorY = false;
    bool answerFixed = false;
    NSRect fixed = NSZeroRect;
    std::vector<NSRect> proposals;
    bool isFlipped() const override { return flipped; }
    NSRect adjustScroll(NSRect proposed) override {
        proposals.push_back(proposed);
        if (answerFixed) return fixed;
        if (floorY) proposed.origin.y = std::floor(proposed.origin.y);
        return proposed;
    }
};
KR_DEFINE_CLASS(AdjustingDocument, NSView)

class ViewScrollingTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        mWindow = makeWindow(NSMakeRect(100, 100, 400, 300));
        // A 200 x 100 clip view over a 400 x 1000 document.
        mScroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 200, 100));
        mDoc = makeRef<AdjustingDocument>(NSMakeRect(0, 0, 400, 1000));
        mScroll->setDocumentView(mDoc);
        mWindow->contentView()->addSubview(mScroll);
        mChild = makeRef<NSView>(NSMakeRect(30, 40, 50, 50));
        mDoc->addSubview(mChild);
    }
    void TearDown() override {
        mWindow->close();
        mWindow = nullptr;
        KitTest::TearDown();
    }
    NSPoint origin() const { return mScroll->contentView()->bounds().origin; }

    Ref<NSWindow> mWindow;
    Ref<NSScrollView> mScroll;
    Ref<AdjustingDocument> mDoc;
    Ref<NSView> mChild;
};

}  // namespace

TEST_F(ViewScrollingTest, EnclosingScrollViewIsTheNearestAbove) {
    EXPECT_EQ(mDoc->enclosingScrollView(), mScroll.get());
    EXPECT_EQ(mChild->enclosingScrollView(), mScroll.get());
    EXPECT_EQ(mScroll->contentView()->enclosingScrollView(), mScroll.get());
    EXPECT_EQ(mScroll->enclosingScrollView(), nullptr);
    EXPECT_EQ(mWindow->contentView()->enclosingScrollView(), nullptr);
    // A scroll view inside the document is nearer for its own views.
    auto inner = makeRef<NSScrollView>(NSMakeRect(0, 0, 100, 100));
    auto innerDoc = makeRef<NSView>(NSMakeRect(0, 0, 300, 300));
    inner->setDocumentView(innerDoc);
    mDoc->addSubview(inner);
    EXPECT_EQ(innerDoc->enclosingScrollView(), inner.get());
    EXPECT_EQ(inner->enclosingScrollView(), mScroll.get());
}

TEST_F(ViewScrollingTest, ScrollPointMakesThePointTheOriginWithinTheDocument) {
    // Origins by hand: x in [0, 200], y in [0, 900].
    NSView *doc = mDoc.get(), *child = mChild.get();
    struct Row {
        NSView *view;
        NSPoint point, origin;
    } rows[] = {
        {doc, {50, 300}, {50, 300}},
        {doc, {500, 2000}, {200, 900}},
        {doc, {-10, -5}, {0, 0}},
        {child, {0, 0}, {30, 40}},    // the child's origin in the document
        {child, {10, 900}, {40, 900}},  // 940 is past the end
    };
    for (const Row &r : rows) {
        r.view->scrollPoint(r.point);
        EXPECT_EQ(origin(), r.origin) << r.point.x << "," << r.point.y;
    }
    // The scroll view hears of it: the visible part follows.
    mDoc->scrollPoint(NSMakePoint(0, 250));
    EXPECT_EQ(mScroll->documentVisibleRect(), NSMakeRect(0, 250, 200, 100));
    // Outside a clip view nothing happens.
    auto loose = makeRef<NSView>(NSMakeRect(0, 0, 10, 10));
    loose->scrollPoint(NSMakePoint(5, 5));
    mWindow->contentView()->scrollPoint(NSMakePoint(5, 5));
    EXPECT_EQ(origin(), NSMakePoint(0, 250));
}

TEST_F(ViewScrollingTest, ScrollRectToVisibleMovesTheLeast) {
    struct Case {
        NSPoint start;
        NSRect rect;
        NSPoint origin;  // by hand, visible part 200 x 100
        bool moved;
    } cases[] = {
        {{0, 0}, {10, 10, 50, 50}, {0, 0}, false},         // shows already
        {{0, 0}, {0, 150, 50, 50}, {0, 100}, true},        // higher: its far edge meets the far edge
        {{0, 500}, {0, 150, 50, 50}, {0, 150}, true},      // lower: its near edge meets the near edge
        {{0, 0}, {250, 0, 100, 20}, {150, 0}, true},       // to the right
        {{0, 0}, {0, 300, 50, 400}, {0, 300}, true},       // taller than the view: its near side
        {{0, 0}, {300, 950, 200, 200}, {200, 900}, true},  // past the end: as far as the document goes
        {{0, 0}, {20, 120, 0, 0}, {0, 20}, true},          // an empty rect at a point
    };
    for (const Case &c : cases) {
        mScroll->contentView()->scrollToPoint(c.start);
        ASSERT_EQ(origin(), c.start);
        EXPECT_EQ(mDoc->scrollRectToVisible(c.rect), c.moved) << c.rect.origin.x << "," << c.rect.origin.y;
        EXPECT_EQ(origin(), c.origin) << c.rect.origin.x << "," << c.rect.origin.y;
    }
    // A rect of the child is taken in the child's coordinates.
    mScroll->contentView()->scrollToPoint(NSMakePoint(0, 500));
    EXPECT_TRUE(mChild->scrollRectToVisible(NSMakeRect(0, 0, 10, 10)));
    EXPECT_EQ(origin(), NSMakePoint(0, 40));
    // At the end of the document there is nowhere to go.
    mScroll->contentView()->scrollToPoint(NSMakePoint(0, 900));
    EXPECT_FALSE(mDoc->scrollRectToVisible(NSMakeRect(0, 990, 10, 100)));
    const CGFloat nan = std::numeric_limits<CGFloat>::quiet_NaN();
    EXPECT_FALSE(mDoc->scrollRectToVisible(NSMakeRect(nan, 0, 10, 10)));
    EXPECT_EQ(origin(), NSMakePoint(0, 900));
}

TEST_F(ViewScrollingTest, FlippedDocumentScrollsFromItsTop) {
    auto doc = makeRef<AdjustingDocument>(NSMakeRect(0, 0, 400, 1000));
    doc->flipped = true;
    mScroll->setDocumentView(doc);
    ASSERT_TRUE(mScroll->contentView()->isFlipped());
    doc->scrollPoint(NSMakePoint(0, 300));
    EXPECT_EQ(origin(), NSMakePoint(0, 300));
    // Rows 450..470 (y down) below the visible 300..400: the bottom edge meets the bottom.
    EXPECT_TRUE(doc->scrollRectToVisible(NSMakeRect(0, 450, 10, 20)));
    EXPECT_EQ(origin(), NSMakePoint(0, 370));
}

TEST_F(ViewScrollingTest, TheDocumentAdjustsWhereItsClipViewScrolls) {
    NSClipView *clip = mScroll->contentView();
    mDoc->floorY = true;
    struct Case {
        NSPoint proposed;
        NSPoint shown;  // floored, then kept within [0, 200] x [0, 900]
        NSRect asked;   // what the document was asked: the constrained proposal
    } cases[] = {
        {{0, 10.7f}, {0, 10}, {0, 10.7f, 200, 100}},
        {{12.5f, 899.5f}, {12.5f, 899}, {12.5f, 899.5f, 200, 100}},
        {{0, 5000}, {0, 900}, {0, 900, 200, 100}},
        {{-3, -0.5f}, {0, 0}, {0, 0, 200, 100}},
    };
    for (const Case &c : cases) {
        mDoc->proposals.clear();
        clip->scrollToPoint(c.proposed);
        EXPECT_EQ(origin(), c.shown) << c.proposed.y;
        ASSERT_FALSE(mDoc->proposals.empty());
        EXPECT_EQ(mDoc->proposals.front(), c.asked) << c.proposed.y;
    }
    // The view's own scrolling goes the same way.
    mDoc->scrollPoint(NSMakePoint(0, 333.9f));
    EXPECT_EQ(origin(), NSMakePoint(0, 333));
    // An answer outside the document is kept within it; one that is not a
    // number leaves the proposal.
    mDoc->floorY = false;
    mDoc->answerFixed = true;
    mDoc->fixed = NSMakeRect(-50, 4000, 200, 100);
    clip->scrollToPoint(NSMakePoint(10, 10));
    EXPECT_EQ(origin(), NSMakePoint(0, 900));
    const CGFloat nan = std::numeric_limits<CGFloat>::quiet_NaN();
    mDoc->fixed = NSMakeRect(nan, nan, 200, 100);
    clip->scrollToPoint(NSMakePoint(10, 20));
    EXPECT_EQ(origin(), NSMakePoint(10, 20));
}
