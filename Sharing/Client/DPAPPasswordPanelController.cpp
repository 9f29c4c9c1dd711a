#include "Sharing/Client/DPAPPasswordPanelController.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"

KR_DEFINE_CLASS(DPAPPasswordPanelController, NSObject)
KR_METHODS(DPAPPasswordPanelController) {
    cls.addMethod("okAction:", &DPAPPasswordPanelController::okAction);
    cls.addMethod("cancelAction:", &DPAPPasswordPanelController::cancelAction);
}

Ref<DPAPPasswordPanelController> DPAPPasswordPanelController::controller() {
    auto controller = makeRef<DPAPPasswordPanelController>();
    KRBuildDPAPPasswordPanelLayout(controller.get());
    return controller;
}

void DPAPPasswordPanelController::awakeFromNib() { mCancelButtonCell->setKeyEquivalent("\x1b"_ns); }

Ref<NSString> DPAPPasswordPanelController::messageForServiceNamed(const std::string& name, bool wasRejected) {
    auto key = wasRejected ? "DPAPClientPasswordDialogRetryPrompt"_ns : "DPAPClientPasswordDialogPrompt"_ns;
    return StringUtil::localizedStringWithFormatKey(key, NSString::stringWithUTF8String(name.c_str()));
}

std::optional<std::string> DPAPPasswordPanelController::passwordForServiceNamed(const std::string& name,
                                                                               bool wasRejected) {
    mPasswordText->setStringValue(""_ns);
    mMessageText->setStringValue(messageForServiceNamed(name, wasRejected));
    mOKButtonCell->setEnabled(false);
    NSInteger code = NSApplication::sharedApplication()->runModalForWindow(mPanel.get());
    if (code != 1) return std::nullopt;
    Ref<NSString> text = mPasswordText->displayedString();
    return std::string(text ? text->UTF8String() : "");
}

void DPAPPasswordPanelController::okAction(const id&) {
    mPanel->orderOut(nullptr);
    NSApplication::sharedApplication()->stopModalWithCode(1);
}

void DPAPPasswordPanelController::cancelAction(const id&) {
    mPanel->orderOut(nullptr);
    NSApplication::sharedApplication()->stopModalWithCode(0);
}

void DPAPPasswordPanelController::controlTextDidChange(NSNotification*) {
    Ref<NSString> text = mPasswordText->displayedString();
    mOKButtonCell->setEnabled(text && text->length() > 0);
}

// ---- The layout "DPAPPasswordPanel"

namespace {

// The password field lets the panel's buttons take Return and Escape first,
// so that they answer the dialog while the field is being edited.
class PasswordField : public NSSecureTextField {
public:
    using NSSecureTextField::NSSecureTextField;
    void keyDown(NSEvent* event) override {
        Ref<NSString> keys = event->charactersIgnoringModifiers();
        unichar c = keys && keys->length() ? keys->characterAtIndex(0) : 0;
        bool answers = c == KREscapeCharacter || c == NSCarriageReturnCharacter;
        if (answers && window() && window()->performKeyEquivalent(event)) return;
        NSSecureTextField::keyDown(event);
    }
};

Ref<NSButton> Button(DPAPPasswordPanelController* owner, NSRect frame, const char* titleKey, const char* action) {
    auto button = makeRef<NSButton>(frame);
    button->setTitle(StringUtil::localizedString(NSSTR(titleKey)));
    button->setTarget(owner);
    button->setAction(SEL(action));
    return button;
}

}  // namespace

void KRBuildDPAPPasswordPanelLayout(DPAPPasswordPanelController* owner) {
    auto panel = makeRef<NSWindow>(NSMakeRect(0, 0, 400, 150), NSTitledWindowMask, NSBackingStoreBuffered, false);
    NSView* content = panel->contentView();
    owner->mMessageText = makeRef<NSTextField>(NSMakeRect(20, 100, 360, 34));
    owner->mMessageText->setEditable(false);
    owner->mMessageText->setBezeled(false);
    owner->mPasswordText = makeRef<PasswordField>(NSMakeRect(20, 65, 360, 22));
    owner->mPasswordText->setEditable(true);
    owner->mPasswordText->setBezeled(true);
    owner->mPasswordText->setDelegate(owner);
    owner->mCancelButtonCell = Button(owner, NSMakeRect(180, 15, 100, 32), "Cancel", "cancelAction:");
    owner->mOKButtonCell = Button(owner, NSMakeRect(290, 15, 100, 32), "OK", "okAction:");
    owner->mOKButtonCell->setKeyEquivalent("\r"_ns);
    content->addSubview(owner->mMessageText);
    content->addSubview(owner->mPasswordText);
    content->addSubview(owner->mCancelButtonCell);
    content->addSubview(owner->mOKButtonCell);
    panel->setInitialFirstResponder(owner->mPasswordText.get());
    owner->mPanel = panel;
    panel->center();
    owner->awakeFromNib();
}
