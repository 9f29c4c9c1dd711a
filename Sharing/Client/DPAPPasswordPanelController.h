#pragma once
// The password dialog of a shared library (the layout "DPAPPasswordPanel"):
// a message naming the library, a secure field, OK only while the field holds
// text, Cancel also by Escape. Runs modally.

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSSecureTextField.h"

#include <optional>
#include <string>

class DPAPPasswordPanelController : public NSObject, public NSTextFieldDelegate {
    KR_DECLARE_CLASS(DPAPPasswordPanelController, NSObject)
public:
    // Builds the layout with the controller as its owner.
    static Ref<DPAPPasswordPanelController> controller();
    DPAPPasswordPanelController() = default;
    void awakeFromNib();

    // The password typed, or nullopt when the user cancels.
    std::optional<std::string> passwordForServiceNamed(const std::string& name, bool wasRejected);
    // The message for the library (the retry prompt after a rejection).
    static Ref<NSString> messageForServiceNamed(const std::string& name, bool wasRejected);

    void okAction(const id& sender);
    void cancelAction(const id& sender);
    void controlTextDidChange(NSNotification* notification) override;

    // Outlets, connected by the layout builder.
    Ref<NSButton> mOKButtonCell, mCancelButtonCell;
    Ref<NSSecureTextField> mPasswordText;
    Ref<NSTextField> mMessageText;
    Ref<NSWindow> mPanel;
};

void KRBuildDPAPPasswordPanelLayout(DPAPPasswordPanelController* owner);
