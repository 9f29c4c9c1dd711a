// The option alert's layout, buttons and did-end contract, and the simple
// alert controller.
#include "ui/controls/Alerts.h"

#include "ControlsSharedFixture.h"

#include "platform/Foundation/NSNumber.h"

using namespace controlsshared;

namespace {
class Ended : public NSObject, public KRModalDelegate {
public:
    int calls = 0;
    NSInteger code = -99;
    bool option = false;
    OptionAlert *alert = nullptr;
    id context;
    void modalDidEnd(SEL, NSObject *, NSInteger returnCode, void *contextInfo) override {
        ++calls;
        code = returnCode;
        alert = static_cast<OptionAlert *>(contextInfo);
        option = alert->option();
        context = alert->contextInfo();
        alert->close();
    }
};

class SXEnded : public NSObject, public SXAlertDelegate {
public:
    std::vector<int> codes;
    void alertDidEnd(NSObject *, int returnCode) override { codes.push_back(returnCode); }
};

class AlertsTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        parent = makeWindow(NSMakeRect(100, 100, 500, 400));
    }
    Ref<NSWindow> parent;
    Ref<Ended> ended = makeRef<Ended>();
};
}  // namespace

TEST_F(AlertsTest, ButtonsEndTheSheetWithTheirCodesAndTheAlertAsContext) {
    struct Case { const char *button; NSInteger code; } cases[] = {{"ok", 1}, {"cancel", 0}, {"other", -1}};
    for (const auto &c : cases) {
        ended->calls = 0;
        auto context = "mine"_ns;
        auto alert = OptionAlert::beginOptionAlertInWindow(parent.get(), "Move to Trash?"_ns, "Short."_ns, "Don't ask"_ns,
                                                           true, "Move"_ns, "Cancel"_ns, "Later"_ns, 1, ended.get(),
                                                           SEL("done:"), context, nullptr);
        ASSERT_TRUE(alert->mAlertWindow);
        EXPECT_EQ(parent->attachedSheet(), alert->mAlertWindow);
        NSButton *button = std::string(c.button) == "ok" ? alert->mOKButton
                           : std::string(c.button) == "cancel" ? alert->mCancelButton : alert->mOtherButton;
        screen()->clickView(button);
        EXPECT_EQ(ended->calls, 1) << c.button;
        EXPECT_EQ(ended->code, c.code) << c.button;
        EXPECT_EQ(ended->alert, alert.get());
        EXPECT_TRUE(ended->option) << "the check box started on";
        EXPECT_EQ(ended->context.get(), context.get());
    }
}

TEST_F(AlertsTest, NoCancelTitleRemovesTheCancelButton) {
    auto alert = OptionAlert::beginOptionAlertInWindow(parent.get(), "Title"_ns, "Message"_ns, nullptr, "OK"_ns, nullptr,
                                                       ended.get(), SEL("done:"), nullptr, "OptionAlert_Merge.nib"_ns);
    ASSERT_TRUE(alert->mAlertWindow);
    EXPECT_EQ(alert->mCancelButton, nullptr);
    EXPECT_FALSE(alert->option()) << "no option title: hidden and NO";
    EXPECT_TRUE(alert->mOtherButton->isHidden());
    screen()->clickView(alert->mOKButton);
    EXPECT_EQ(ended->code, 1);
}

TEST_F(AlertsTest, LongTitlesWidenButtonsAndTheWindowShortOnesKeepTheLayout) {
    auto shortOne = OptionAlert::beginOptionAlertInWindow(parent.get(), "T"_ns, "M"_ns, "Option"_ns, "OK"_ns, "No"_ns,
                                                          ended.get(), SEL("done:"), nullptr, nullptr);
    NSRect okShort = shortOne->mOKButton->frame();
    EXPECT_EQ(okShort.size.width, 82) << "the layout's width";
    NSRect windowShort = shortOne->mAlertWindow->frame();
    shortOne->hitOK(nullptr);
    auto longOne = OptionAlert::beginOptionAlertInWindow(
        parent.get(), "T"_ns, "M"_ns, "Option"_ns, false, "Move All These Photos To The Trash Now"_ns,
        "Keep Every Single One Of Them"_ns, "Ask Me Again Some Other Time"_ns, 1, ended.get(), SEL("done:"), nullptr,
        nullptr);
    NSRect ok = longOne->mOKButton->frame(), cancel = longOne->mCancelButton->frame();
    EXPECT_GT(ok.size.width, 82);
    EXPECT_EQ(NSMaxX(cancel), ok.origin.x) << "Cancel sits directly left of OK";
    EXPECT_GT(longOne->mAlertWindow->frame().size.width, windowShort.size.width);
    EXPECT_EQ(NSMaxX(ok), NSMaxX(okShort)) << "the right edge stays";
    longOne->hitCancel(nullptr);
}

TEST_F(AlertsTest, LongMessagesGrowTheWindowDownwardsAndMissingOptionShrinksIt) {
    auto one = OptionAlert::beginOptionAlertInWindow(parent.get(), "Title"_ns, "One line."_ns, "Option"_ns, "OK"_ns,
                                                     "Cancel"_ns, ended.get(), SEL("done:"), nullptr, nullptr);
    NSRect f1 = one->mAlertWindow->frame();
    NSRect message1 = one->mMessage->frame();
    one->hitOK(nullptr);
    auto several = OptionAlert::beginOptionAlertInWindow(
        parent.get(), "Title"_ns, "First line.\nSecond line.\nThird line."_ns, "Option"_ns, "OK"_ns, "Cancel"_ns,
        ended.get(), SEL("done:"), nullptr, nullptr);
    NSRect f3 = several->mAlertWindow->frame();
    NSRect message3 = several->mMessage->frame();
    CGFloat extra = message3.size.height - message1.size.height;
    EXPECT_GT(extra, 0);
    EXPECT_EQ(f3.size.height - f1.size.height, extra);
    EXPECT_EQ(NSHeight(f3) - NSMaxY(message3), NSHeight(f1) - NSMaxY(message1))
        << "the message keeps its top edge, the window's top";
    several->hitOK(nullptr);
    auto noOption = OptionAlert::beginOptionAlertInWindow(parent.get(), "Title"_ns, "One line."_ns, nullptr, "OK"_ns,
                                                          "Cancel"_ns, ended.get(), SEL("done:"), nullptr, nullptr);
    EXPECT_EQ(f1.size.height - noOption->mAlertWindow->frame().size.height,
              14 + noOption->mOptionCheckbox->frame().size.height);
    noOption->hitOK(nullptr);
}

TEST_F(AlertsTest, DefaultReturnMinusTwoMakesCancelTheDefault) {
    auto alert = OptionAlert::beginOptionAlertInWindow(parent.get(), "T"_ns, "M"_ns, nullptr, false, "OK"_ns,
                                                       "Cancel"_ns, nullptr, -2, ended.get(), SEL("done:"), nullptr,
                                                       nullptr);
    EXPECT_EQ(alert->mOKButton->keyEquivalent()->length(), 0u);
    EXPECT_TRUE(alert->mCancelButton->keyEquivalent()->isEqualToString("\r"_ns));
    screen()->key("\r");
    KRVirtualScreen::drain();
    EXPECT_EQ(ended->code, 0);
}

TEST_F(AlertsTest, WithoutADelegateTheAlertClosesItselfAndUnknownLayoutsShowNothing) {
    OptionAlert *raw = nullptr;
    {
        auto alert = OptionAlert::beginOptionAlertInWindow(parent.get(), "T"_ns, "M"_ns, nullptr, "OK"_ns, nullptr,
                                                           nullptr, SEL(), nullptr, nullptr);
        raw = alert.get();
    }  // the caller lets go: the alert stays up until it ends
    ASSERT_TRUE(parent->attachedSheet());
    screen()->clickView(raw->mOKButton);
    EXPECT_EQ(parent->attachedSheet(), nullptr);
    auto missing = OptionAlert::beginOptionAlertInWindow(parent.get(), "T"_ns, "M"_ns, nullptr, "OK"_ns, nullptr,
                                                         ended.get(), SEL("done:"), nullptr, "NoSuchLayout"_ns);
    EXPECT_EQ(missing->mAlertWindow, nullptr);
    EXPECT_EQ(parent->attachedSheet(), nullptr);
}

TEST_F(AlertsTest, SimpleAlertShowsOnlyGivenButtonsAndAnswersZeroOneTwo) {
    auto delegate = makeRef<SXEnded>();
    auto message = SXAlertController::attributedStringForMessage("Hello"_ns);
    auto only = SXAlertController::showSheetForWindow(parent.get(), "Title"_ns, message, "Fine"_ns, nullptr, nullptr,
                                                      delegate);
    EXPECT_TRUE(only->mAlternateButton->isHidden());
    EXPECT_TRUE(only->mOtherButton->isHidden());
    screen()->clickView(only->mDefaultButton);
    struct Case { int which; int code; } cases[] = {{1, 1}, {2, 2}};
    for (const auto &c : cases) {
        auto sheet = SXAlertController::showSheetForWindow(parent.get(), "Title"_ns, message, "A"_ns, "B"_ns, "C"_ns,
                                                           delegate);
        screen()->clickView(c.which == 1 ? sheet->mAlternateButton : sheet->mOtherButton);
    }
    std::vector<int> expected = {0, 1, 2};
    EXPECT_EQ(delegate->codes, expected);
    auto link = SXAlertController::attributedStringForURL("https://example.org/help"_ns);
    EXPECT_TRUE(link->attributeAtIndex(NSLinkAttributeName, 0, nullptr));
    EXPECT_TRUE(link->attributeAtIndex(NSUnderlineStyleAttributeName, 0, nullptr)->isEqual(NSNumber::numberWithInt(1)));
}
