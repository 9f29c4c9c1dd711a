// The progress controller and the plain and close-queue windows.
#include "ui/controls/KRWindows.h"
#include "ui/controls/ProgressController.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
class KitFixture : public ::testing::Test {
protected:
    void SetUp() override {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(800, 600), 1));
        NSApplication::sharedApplication();
        NSApplication::setExitHandler([this](int status) { exitStatus = status; });
    }
    void TearDown() override {
        NSApplication::resetSharedApplication();
        NSApplication::setExitHandler(nullptr);
    }
    void clickView(NSView *view) { KRVirtualScreen::current()->clickView(view); }
    KRScopedFakeClock clock;
    int exitStatus = -1;
};

// A controller that shows the fraction its increments compute and has a bar.
class ObservedProgress : public ProgressController {
public:
    using ProgressController::ProgressController;
    std::vector<float> fractions;
    int cancelUses = 0;
    void setPercentDone(float fraction) override { fractions.push_back(fraction); }
    void _useCancel(bool flag) override { cancelUses += flag ? 1 : 0; }
    void attachBar(double min, double max) {
        mProgressBar = makeRef<NSProgressIndicator>(NSMakeRect(0, 0, 100, 20));
        mProgressBar->setMinValue(min);
        mProgressBar->setMaxValue(max);
    }
    void setCurrentValue(float v) { mCurrentValue = v; }
    void openSession(NSModalSession s) { modalSession = s; }
    NSModalSession session() const { return modalSession; }
};

// Answers YES or NO to "mayClose" and counts the questions.
class Requestor : public NSObject {
    KR_DECLARE_CLASS(Requestor, NSObject)
public:
    Requestor() = default;
    bool answer = true;
    int asked = 0;
    bool mayClose() { ++asked; return answer; }
    bool otherCheck() { ++asked; return answer; }
};
KR_DEFINE_CLASS(Requestor, NSObject)
KR_METHODS(Requestor) {
    cls.addMethod("mayClose", &Requestor::mayClose);
    cls.addMethod("otherCheck", &Requestor::otherCheck);
}
}  // namespace

using ProgressControllerTest = KitFixture;

TEST_F(ProgressControllerTest, OperationsWithAnEffect) {
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 200, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
    auto pc = makeRef<ObservedProgress>(window.get());
    EXPECT_EQ(pc->window(), window.get());
    EXPECT_EQ(pc->sheet(), nullptr);
    EXPECT_TRUE(pc->_ensureNibLoaded());
    EXPECT_EQ(window->isVisible(), false) << "nothing is shown";

    // incrementBy: (current + amount) / (max - min) in double, rounded to float.
    pc->attachBar(0, 3);
    pc->setCurrentValue(1.0f);
    pc->incrementBy(0.1f);
    ASSERT_EQ(pc->fractions.size(), 1u);
    EXPECT_EQ(pc->fractions[0], static_cast<float>((1.0 + static_cast<double>(0.1f)) / 3.0));
    EXPECT_EQ(pc->currentValue(), 1.0f) << "the current value stays";
    pc->setIndeterminate(true);
    EXPECT_TRUE(pc->isIndeterminate());
    pc->setIndeterminate(false);
    EXPECT_FALSE(pc->isIndeterminate());

    auto target = makeRef<NSObject>();
    pc->setCancelObject(target.get(), SEL("cancelled:"), SEL("done:"));
    EXPECT_EQ(pc->cancelObject(), target.get());
    EXPECT_EQ(pc->doneSelector(), SEL("done:"));
    pc->setCancelObject(target.get(), SEL("stopIt:"));
    EXPECT_EQ(pc->cancelSelector(), SEL("stopIt:"));
    EXPECT_TRUE(pc->doneSelector().isNull()) << "the two-argument form clears the done selector";
    EXPECT_EQ(pc->cancelUses, 2);
}

TEST_F(ProgressControllerTest, WithoutBarOrWindowNothingBreaks) {
    auto pc = makeRef<ObservedProgress>(nullptr);
    EXPECT_EQ(pc->window(), nullptr);
    pc->setIndeterminate(true);
    EXPECT_FALSE(pc->isIndeterminate()) << "there is no bar";
    pc->incrementBy(1.0f);
    ASSERT_EQ(pc->fractions.size(), 1u);
    EXPECT_FALSE(std::isfinite(pc->fractions[0])) << "divided by the empty range";
    pc->display();
    pc->exceptionedOut();
}

TEST_F(ProgressControllerTest, IsCanceledRunsAnOpenSessionOnce) {
    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 200, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
    auto button = makeRef<NSButton>(NSMakeRect(10, 10, 80, 24));
    window->contentView()->addSubview(button);
    auto pc = makeRef<ObservedProgress>(window.get());
    NSModalSession session = NSApp->beginModalSessionForWindow(window.get());
    pc->openSession(session);
    KRVirtualScreen::current()->click(KRVirtualScreen::screenCenterOfView(button.get()));
    EXPECT_EQ(NSApp->queuedEventCount(), 2u);
    EXPECT_FALSE(pc->isCanceled());
    EXPECT_EQ(NSApp->queuedEventCount(), 0u) << "the session took the queued click";
    pc->exceptionedOut();
    EXPECT_EQ(pc->session(), nullptr);
    NSApp->endModalSession(session);
}

TEST_F(ProgressControllerTest, EmptyOperationsAcceptAnythingInAnyOrder) {
    auto pc = makeRef<ProgressController>(nullptr);
    for (int round = 0; round < 2; ++round) {
        pc->stop();
        pc->_start("Reading"_ns, true, "Stop"_ns, true, 0, 10, false);
        pc->start("Loading"_ns);
        pc->start("Loading"_ns, false);
        pc->startCancelString("Loading"_ns, "Stop"_ns);
        pc->startWithMin(0, 100, "Text"_ns);
        pc->startWithMin(0, 100, "Text"_ns, true);
        pc->startWithMinCancelString(0, 100, "Text"_ns, nullptr);
        pc->displayModalWindowWithText(nullptr);
        pc->keepModalResponsive();
        pc->pause();
        pc->resume();
        pc->setMin(5, 1);
        pc->setPrimaryText(nullptr);
        pc->setSecondaryText("x"_ns);
        pc->resizeToAcommodateText();
        pc->setPercentDone(NAN);
        pc->cancel(nullptr);
        pc->_useCancel(false);
        pc->_setCancelString(nullptr);
        pc->setCancelButtonTitle("Stop"_ns);
        pc->_endProgress(nullptr, 0, nullptr);
        EXPECT_FALSE(pc->isCanceled());
    }
    EXPECT_EQ(pc->currentValue(), 0.0f);
    EXPECT_EQ(pc->window(), nullptr);
}

using CloseQueueTest = KitFixture;

TEST_F(CloseQueueTest, TheQueueDecidesWhetherTheWindowCloses) {
    struct Case {
        const char *name;
        std::vector<bool> answers;  // one requestor per answer, in queue order
        bool closes;
        int asked;  // questions put before the walk stopped
    } cases[] = {
        {"empty queue", {}, true, 0},
        {"all yes", {true, true}, true, 2},
        {"first no stops the walk", {false, true}, false, 1},
        {"a later no", {true, false, true}, false, 2},
    };
    for (const Case &c : cases) {
        auto w = makeRef<VistroWindow>(NSMakeRect(0, 0, 100, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
        std::vector<Ref<Requestor>> requestors;
        for (bool a : c.answers) {
            auto r = makeRef<Requestor>();
            r->answer = a;
            requestors.push_back(r);
            w->addToCloseQueue(r, SEL("mayClose"));
        }
        EXPECT_EQ(w->windowShouldClose(w.get()), c.closes) << c.name;
        int asked = 0;
        for (auto &r : requestors) asked += r->asked;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

TEST_F(CloseQueueTest, RemovingRequests) {
    auto w = makeRef<VistroWindow>(NSMakeRect(0, 0, 100, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
    auto a = makeRef<Requestor>(), b = makeRef<Requestor>();
    w->addToCloseQueue(a, SEL("mayClose"));
    w->addToCloseQueue(a, SEL("mayClose"));
    w->addToCloseQueue(b, SEL("mayClose"));
    w->removeFromCloseQueue(a, SEL("mayClose"));
    EXPECT_EQ(w->closeQueueCount(), 1u) << "the same pair queued twice goes at once";
    w->addToCloseQueue(a, SEL("mayClose"));
    w->addToCloseQueue(a, SEL("otherCheck"));
    w->removeFromCloseQueue(a);
    EXPECT_EQ(w->closeQueueCount(), 1u) << "both selectors of the target go";
    w->removeFromCloseQueue(b, SEL("otherCheck"));
    EXPECT_EQ(w->closeQueueCount(), 1u) << "another selector leaves it";
}

TEST_F(CloseQueueTest, RequestorsCompareByTargetAndSelector) {
    auto t = NSString::stringWithUTF8String("target");
    auto same = NSMutableString::stringWithString(t);
    auto r1 = makeRef<WindowCloseRequestor>(t, SEL("mayClose"));
    EXPECT_TRUE(r1->isEqual(makeRef<WindowCloseRequestor>(same, SEL("mayClose"))));
    EXPECT_FALSE(r1->isEqual(makeRef<WindowCloseRequestor>(t, SEL("otherCheck"))));
    EXPECT_FALSE(r1->isEqual(makeRef<WindowCloseRequestor>("other"_ns, SEL("mayClose"))));
    EXPECT_EQ(r1->hash(), makeRef<WindowCloseRequestor>(same, SEL("mayClose"))->hash());
    r1->setTarget("other"_ns);
    EXPECT_TRUE(r1->target()->isEqual("other"_ns));
}

TEST_F(CloseQueueTest, PlainWindowIsBorderlessAndCanBecomeKey) {
    auto w = makeRef<PlainWindow>(NSMakeRect(10, 10, 100, 80), NSTitledWindowMask | NSClosableWindowMask,
                                  NSBackingStoreRetained, true);
    EXPECT_EQ(w->styleMask(), static_cast<unsigned>(NSBorderlessWindowMask));
    EXPECT_EQ(w->backingType(), NSBackingStoreRetained);
    EXPECT_TRUE(w->hasShadow());
    EXPECT_TRUE(w->canBecomeKeyWindow());
    EXPECT_EQ(w->frame(), NSMakeRect(10, 10, 100, 80));
    w->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(w->isKeyWindow());
}

TEST_F(CloseQueueTest, StandardCloseButtonQuitsTheApplication) {
    auto w = makeRef<VistroWindow>(NSMakeRect(100, 100, 200, 100), NSTitledWindowMask | NSClosableWindowMask,
                                   NSBackingStoreBuffered, false);
    w->awakeFromNib();
    w->makeKeyAndOrderFront(nullptr);
    NSButton *close = w->standardWindowButton(NSWindowCloseButton);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->target(), NSApp);
    clickView(close);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_TRUE(w->isVisible()) << "quits instead of closing";
}
