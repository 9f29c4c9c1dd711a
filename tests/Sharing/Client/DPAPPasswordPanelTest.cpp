// The password dialog on a virtual screen: OK only while the field holds
// text, the typed password answered, Escape cancels, the field emptied for
// each question.
#include "Sharing/Client/DPAPPasswordPanelController.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSBundle.h"

#include <gtest/gtest.h>

namespace {

class DPAPPasswordPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR "/resources")));
        NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
        NSApplication::sharedApplication();
        screen = KRVirtualScreen::current();
        screen->setScriptPatience(200);  // a step that cannot happen ends the dialog
        controller = DPAPPasswordPanelController::controller();
    }
    void TearDown() override {
        controller = nullptr;
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
        NSBundle::setMainResourcesPath(nullptr);
        NSBundle::setPreferredLanguages(nullptr);
    }
    void expectOK(bool enabled, const char* what) {
        screen->script([this, enabled] {
            EXPECT_EQ(controller->mOKButtonCell->isEnabled(), enabled);
            EXPECT_NE(NSApp->modalWindow(), nullptr);
            return true;
        }, what);
    }
    std::optional<std::string> ask(bool rejected = false) {
        auto answer = controller->passwordForServiceNamed("Tim's Photos", rejected);
        EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
        return answer;
    }

    KRVirtualScreen* screen = nullptr;
    Ref<DPAPPasswordPanelController> controller;
};

TEST_F(DPAPPasswordPanelTest, TypedPasswordWithOK) {
    expectOK(false, "OK off while empty");
    screen->scriptType("s3cret");
    expectOK(true, "OK on with text");
    screen->scriptClick([this] { return controller->mOKButtonCell.get(); }, "OK");
    EXPECT_EQ(ask(), "s3cret");
    EXPECT_FALSE(controller->mPanel->isVisible());
}

TEST_F(DPAPPasswordPanelTest, EachQuestionStartsEmpty) {
    controller->mPasswordText->setStringValue("left over"_ns);
    screen->scriptType("b");
    screen->scriptKey("\r", KRKeyCodeReturn);
    EXPECT_EQ(ask(true), "b");
}

TEST_F(DPAPPasswordPanelTest, CancelAnswersNothing) {
    screen->scriptType("typed");
    screen->scriptClick([this] { return controller->mCancelButtonCell.get(); }, "Cancel");
    EXPECT_EQ(ask(), std::nullopt);
}

TEST_F(DPAPPasswordPanelTest, EscapeCancels) {
    screen->scriptType("typed");
    screen->scriptKey("\x1b", KRKeyCodeEscape);
    EXPECT_EQ(ask(), std::nullopt);
    EXPECT_EQ(std::string(controller->mCancelButtonCell->keyEquivalent()->UTF8String()), "\x1b");
}

}  // namespace
