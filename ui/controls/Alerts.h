// OptionAlert: the confirmation sheet with an optional check box and up to
// three buttons, built from a layout, sized to its texts and run as a sheet;
// the did-end method gets the button and reads the check box from the alert.
// SXAlertController: a simpler sheet (title, attributed message, up to three
// buttons) with helpers for message and link texts.
#pragma once

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/AppKit/NSWindowController.h"
#include "platform/Graphics/NSAttributedString.h"

class OptionAlert : public NSObject, public KRModalDelegate {
    KR_DECLARE_CLASS(OptionAlert, NSObject)
public:
    OptionAlert() = default;
    ~OptionAlert() override;
    static Ref<OptionAlert> beginOptionAlertInWindow(NSWindow *window, const Ref<NSString> &title,
                                                     const Ref<NSString> &message, const Ref<NSString> &option,
                                                     const Ref<NSString> &okButton, const Ref<NSString> &cancelButton,
                                                     NSObject *modalDelegate, SEL didEndSelector, const id &contextInfo,
                                                     const Ref<NSString> &nibName);
    static Ref<OptionAlert> beginOptionAlertInWindow(NSWindow *window, const Ref<NSString> &title,
                                                     const Ref<NSString> &message, const Ref<NSString> &option,
                                                     bool optionDefault, const Ref<NSString> &okButton,
                                                     const Ref<NSString> &cancelButton, NSObject *modalDelegate,
                                                     SEL didEndSelector, const id &contextInfo,
                                                     const Ref<NSString> &nibName);
    static Ref<OptionAlert> beginOptionAlertInWindow(NSWindow *window, const Ref<NSString> &title,
                                                     const Ref<NSString> &message, const Ref<NSString> &option,
                                                     bool optionDefault, const Ref<NSString> &okButton,
                                                     const Ref<NSString> &cancelButton, const Ref<NSString> &otherButton,
                                                     int defaultReturn, NSObject *modalDelegate, SEL didEndSelector,
                                                     const id &contextInfo, const Ref<NSString> &nibName);
    // The full initializer (loads, lays out and starts the sheet).
    void initInWindow(NSWindow *window, const Ref<NSString> &title, const Ref<NSString> &message,
                      const Ref<NSString> &option, bool optionDefault, const Ref<NSString> &okButton,
                      const Ref<NSString> &cancelButton, const Ref<NSString> &otherButton, int defaultReturn,
                      NSObject *modalDelegate, SEL didEndSelector, const id &contextInfo, const Ref<NSString> &nibName);

    bool option() const;
    id contextInfo() const { return mContextInfo; }
    void close();
    void hitOK(const id &sender);
    void hitCancel(const id &sender);
    void hitOther(const id &sender);
    void hitOption(const id &sender) {}
    void modalDidEnd(SEL didEndSelector, NSObject *sheet, NSInteger returnCode, void *contextInfo) override;
    // Loads the layout once (nil name: "OptionAlert.nib").
    bool _ensureNib(const Ref<NSString> &name);

    // Outlets (owned through mOptionAlertNibObjects).
    NSWindow *mAlertWindow = nullptr;
    NSTextField *mTitle = nullptr, *mMessage = nullptr;
    NSImageView *mIcon = nullptr;
    NSButton *mOptionCheckbox = nullptr, *mOKButton = nullptr, *mCancelButton = nullptr, *mOtherButton = nullptr;

private:
    void endWith(NSInteger code);
    Ref<NSMutableArray> mOptionAlertNibObjects;
    id mContextInfo;
    KRWeak<NSObject> mModalDelegate;
    SEL mDidEnd;
    Ref<OptionAlert> mSelfWhileUp;
};

// The informal delegate of SXAlertController.
class SXAlertDelegate {
public:
    virtual ~SXAlertDelegate() = default;
    virtual void alertDidEnd(NSObject *alert, int returnCode) = 0;
};

class SXAlertController : public NSWindowController, public KRModalDelegate {
    KR_DECLARE_CLASS(SXAlertController, NSWindowController)
public:
    SXAlertController() = default;
    static Ref<SXAlertController> initWithTitle(const Ref<NSString> &title, const Ref<NSAttributedString> &message,
                                                const Ref<NSString> &defaultButtonTitle,
                                                const Ref<NSString> &alternateButtonTitle,
                                                const Ref<NSString> &otherButtonTitle, const id &delegate);
    static Ref<SXAlertController> showSheetForWindow(NSWindow *window, const Ref<NSString> &title,
                                                     const Ref<NSAttributedString> &message,
                                                     const Ref<NSString> &defaultButtonTitle,
                                                     const Ref<NSString> &alternateButtonTitle,
                                                     const Ref<NSString> &otherButtonTitle, const id &delegate);
    void showSheetForWindow(NSWindow *window);
    void defaultAction(const id &sender);
    void alternateAction(const id &sender);
    void otherAction(const id &sender);
    void modalDidEnd(SEL didEndSelector, NSObject *sheet, NSInteger returnCode, void *contextInfo) override;
    void loadWindow() override;
    void awakeFromNib() override;
    static Ref<NSAttributedString> attributedStringForMessage(const Ref<NSString> &text);
    static Ref<NSAttributedString> attributedStringForURL(const Ref<NSString> &url);

    NSTextField *mTitleText = nullptr, *mMessageText = nullptr;
    NSButton *mDefaultButton = nullptr, *mAlternateButton = nullptr, *mOtherButton = nullptr;

private:
    id mDelegate;
    Ref<NSString> mTitle;
    Ref<NSAttributedString> mMessage;
    Ref<NSString> mDefaultButtonTitle, mAlternateButtonTitle, mOtherButtonTitle;
    Ref<SXAlertController> mSelfWhileUp;
};
