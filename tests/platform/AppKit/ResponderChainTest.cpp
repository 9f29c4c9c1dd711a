// Actions with a nil target travel the responder chain; validation enables
// a control only when someone takes its action.
#include "KitTestSupport.h"

#include "platform/Foundation/NSUserDefaults.h"

using namespace krtest;

namespace {
std::vector<std::string> gTaken;

class FocusView : public NSView {
    KR_DECLARE_CLASS(FocusView, NSView)
public:
    FocusView() = default;
    bool acceptsFirstResponder() const override { return true; }
};
KR_DEFINE_CLASS(FocusView, NSView)

class ProbeView : public FocusView {
    KR_DECLARE_CLASS(ProbeView, FocusView)
public:
    ProbeView() = default;
    std::string name;
    void probe(const id &) { gTaken.push_back(name); }
};
KR_DEFINE_CLASS(ProbeView, FocusView)
KR_METHODS(ProbeView) { cls.addMethod("probe:", &ProbeView::probe); }

class ProbeWindow : public NSWindow {
    KR_DECLARE_CLASS(ProbeWindow, NSWindow)
public:
    using NSWindow::NSWindow;
    ProbeWindow() = default;
    void probe(const id &) { gTaken.push_back("window"); }
};
KR_DEFINE_CLASS(ProbeWindow, NSWindow)
KR_METHODS(ProbeWindow) { cls.addMethod("probe:", &ProbeWindow::probe); }

class ProbeDelegate : public NSObject, public NSUserInterfaceValidations {
    KR_DECLARE_CLASS(ProbeDelegate, NSObject)
public:
    ProbeDelegate() = default;
    std::string name;
    bool valid = true;
    void probe(const id &) { gTaken.push_back(name); }
    void terminate(const id &) { gTaken.push_back(name + " terminate"); }
    bool validateUserInterfaceItem(NSValidatedUserInterfaceItem *) override { return valid; }
};
KR_DEFINE_CLASS(ProbeDelegate, NSObject)
KR_METHODS(ProbeDelegate) {
    cls.addMethod("probe:", &ProbeDelegate::probe);
    cls.addMethod("terminate:", &ProbeDelegate::terminate);
}

Ref<NSView> view(bool probe, const char *name) {
    if (!probe) return makeRef<FocusView>();
    auto v = makeRef<ProbeView>();
    v->name = name;
    return v;
}

Ref<NSObject> delegateObject(bool probe, const char *name) {
    if (!probe) return makeRef<NSObject>();
    auto d = makeRef<ProbeDelegate>();
    d->name = name;
    return d;
}
}  // namespace

using ResponderChainTest = KitTest;

TEST_F(ResponderChainTest, NilTargetActionReachesTheFirstThatAnswersInChainOrder) {
    struct Case {
        bool first, super, window, windowDelegate, appDelegate;
        const char *taker;  // "" when nobody takes it
    } cases[] = {
        {true, true, true, true, true, "first"},
        {false, true, true, true, true, "super"},
        {false, false, true, true, true, "window"},
        {false, false, false, true, true, "window delegate"},
        {false, false, false, false, true, "app delegate"},
        {false, false, false, false, false, ""},
    };
    for (const Case &c : cases) {
        Ref<NSWindow> w = c.window ? Ref<NSWindow>(makeRef<ProbeWindow>(NSMakeRect(100, 100, 300, 200),
                                                                         NSTitledWindowMask, NSBackingStoreBuffered, false))
                                   : makeRef<NSWindow>(NSMakeRect(100, 100, 300, 200), NSTitledWindowMask,
                                                       NSBackingStoreBuffered, false);
        w->makeKeyAndOrderFront(nullptr);
        Ref<NSView> container = view(c.super, "super");
        container->setFrame(NSMakeRect(10, 10, 200, 150));
        Ref<NSView> first = view(c.first, "first");
        first->setFrame(NSMakeRect(10, 10, 50, 50));
        w->contentView()->addSubview(container);
        container->addSubview(first);
        ASSERT_TRUE(w->makeFirstResponder(first.get()));
        Ref<NSObject> wd = delegateObject(c.windowDelegate, "window delegate");
        Ref<NSObject> ad = delegateObject(c.appDelegate, "app delegate");
        w->setDelegate(wd.get());
        NSApp->setDelegate(ad.get());

        gTaken.clear();
        bool taken = NSApp->sendAction(SEL("probe:"), nullptr, nullptr);
        EXPECT_EQ(taken, *c.taker != 0) << c.taker;
        std::vector<std::string> expected;
        if (*c.taker) expected.push_back(c.taker);
        EXPECT_EQ(gTaken, expected);

        // Validation: a control with that action is enabled only when someone takes it.
        auto control = makeRef<NSButton>(NSMakeRect(0, 0, 10, 10));
        control->setAction(SEL("probe:"));
        control->validate();
        EXPECT_EQ(control->isEnabled(), *c.taker != 0) << c.taker;
        w->close();
    }
}

TEST_F(ResponderChainTest, TheApplicationAnswersBeforeItsDelegateAndValidatorsDecide) {
    auto w = makeWindow();
    auto delegate = makeRef<ProbeDelegate>();
    delegate->name = "app delegate";
    NSApp->setDelegate(delegate.get());
    EXPECT_EQ(NSApp->targetForAction(SEL("terminate:")), NSApp);
    EXPECT_EQ(NSApp->targetForAction(SEL("probe:")), delegate.get());

    auto control = makeRef<NSButton>(NSMakeRect(0, 0, 10, 10));
    control->setAction(SEL("probe:"));
    delegate->valid = false;
    control->validate();
    EXPECT_FALSE(control->isEnabled());
    delegate->valid = true;
    control->validate();
    EXPECT_TRUE(control->isEnabled());
}

TEST_F(ResponderChainTest, AnExplicitTargetTakesTheActionOrNobodyDoes) {
    auto recorder = makeRef<ActionRecorder>();
    EXPECT_TRUE(NSApp->sendAction(SEL("fire:"), recorder.get(), nullptr));
    EXPECT_FALSE(NSApp->sendAction(SEL("probe:"), recorder.get(), nullptr));
    EXPECT_EQ(recorder->fired, 1);
}

TEST_F(ResponderChainTest, EventsTheViewIgnoresGoUpTheChainToTheWindow) {
    auto w = makeWindow();
    auto inner = makeRef<FocusView>();
    inner->setFrame(NSMakeRect(10, 10, 40, 40));
    w->contentView()->addSubview(inner);
    EXPECT_EQ(inner->nextResponder(), w->contentView());
    EXPECT_EQ(w->contentView()->nextResponder(), w.get());
    EXPECT_TRUE(w->makeFirstResponder(inner.get()));
    EXPECT_TRUE(w->tryToPerform(SEL("performClose:"), nullptr));
    EXPECT_FALSE(w->isVisible());
}

// A button clicked with the mouse leaves the focus where it was (unless every
// control takes it, "AppleKeyboardUIMode" 2 in the global domain), so its
// targetless action starts from the window's first responder; a text field
// still takes the focus on a click.
TEST_F(ResponderChainTest, AClickedButtonLeavesTheFocusSoItsNilTargetActionReachesTheFocusedView) {
    struct Case {
        NSInteger keyboardMode;  // nil setting: -1
        bool buttonTakesFocus;
        const char *taker;
    } cases[] = {
        {-1, false, "grid"},
        {0, false, "grid"},
        {1, false, "grid"},
        {2, true, "super"},
        {3, true, "super"},
    };
    auto defaults = NSUserDefaults::standardUserDefaults();
    for (const Case &c : cases) {
        defaults->setObject(c.keyboardMode < 0 ? id() : id(NSNumber::numberWithInteger(c.keyboardMode)),
                            "AppleKeyboardUIMode"_ns, NSGlobalDomain);
        auto w = makeWindow(NSMakeRect(100, 100, 400, 300));
        auto container = view(true, "super");
        container->setFrame(NSMakeRect(0, 0, 400, 300));
        auto grid = view(true, "grid");
        grid->setFrame(NSMakeRect(10, 100, 200, 150));
        auto button = makeRef<NSButton>(NSMakeRect(10, 10, 80, 24));
        button->setAction(SEL("probe:"));
        auto field = makeRef<NSTextField>(NSMakeRect(150, 10, 120, 22));
        w->contentView()->addSubview(container);
        for (const Ref<NSView> &v : std::vector<Ref<NSView>>{grid, button, field}) container->addSubview(v);
        ASSERT_TRUE(w->makeFirstResponder(grid.get()));
        drain();

        gTaken.clear();
        click(button.get());
        EXPECT_EQ(gTaken, std::vector<std::string>{c.taker}) << c.keyboardMode;
        EXPECT_EQ(w->firstResponder(), c.buttonTakesFocus ? static_cast<NSResponder *>(button.get()) : grid.get())
            << c.keyboardMode;

        click(field.get());
        EXPECT_EQ(w->firstResponder(), static_cast<NSResponder *>(field.get())) << c.keyboardMode;
        w->close();
    }
    defaults->setObject(id(), "AppleKeyboardUIMode"_ns, NSGlobalDomain);
}
