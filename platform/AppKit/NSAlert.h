// NSAlert and the old alert functions.
//
// An alert is a panel with a message, an informative text, an icon and up to
// three buttons (the first added is the default, Return; a button titled
// "Cancel" also answers Escape). runModal shows it as a modal panel and
// answers NSAlertFirstButtonReturn (1000), NSAlertSecondButtonReturn (1001) or
// NSAlertThirdButtonReturn (1002); beginSheetModalForWindow shows it as a
// sheet and tells the delegate.
//
// On the virtual screen the terminal front-end answers alerts: from a
// terminal it prints the texts and asks for a button by number; with
// "-KRAnswerDefaults YES", or without a terminal, it answers the default
// button (and says so on standard error when it was not told to).
#pragma once

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSTextField.h"

#include <functional>
#include <vector>

enum : NSInteger {
    NSAlertFirstButtonReturn = 1000,
    NSAlertSecondButtonReturn = 1001,
    NSAlertThirdButtonReturn = 1002,
};

// Answers of the old functions.
enum : NSInteger {
    NSAlertDefaultReturn = 1,
    NSAlertAlternateReturn = 0,
    NSAlertOtherReturn = -1,
    NSAlertErrorReturn = -2,
};

enum NSAlertStyle { NSWarningAlertStyle = 0, NSInformationalAlertStyle = 1, NSCriticalAlertStyle = 2 };

class NSError;

class NSAlert : public NSObject {
    KR_DECLARE_CLASS(NSAlert, NSObject)
public:
    NSAlert() = default;
    ~NSAlert() override;

    // The old convenience form: the message, then the default, alternate and
    // other buttons (nil titles are left out; a nil default is "OK"), and the
    // informative text (already formatted). The returned alert's buttons
    // answer NSAlertDefaultReturn, NSAlertAlternateReturn, NSAlertOtherReturn
    // from runModal instead of 1000...
    static Ref<NSAlert> alertWithMessageText(const Ref<NSString> &message, const Ref<NSString> &defaultButton,
                                             const Ref<NSString> &alternateButton,
                                             const Ref<NSString> &otherButton, const Ref<NSString> &informativeText);

    // The error's description as the message, its recovery suggestion as
    // the informative text, and an "OK" button.
    static Ref<NSAlert> alertWithError(const Ref<NSError> &error);

    Ref<NSString> messageText() const { return mMessageText; }
    void setMessageText(const Ref<NSString> &text) { mMessageText = text; }
    Ref<NSString> informativeText() const { return mInformativeText; }
    void setInformativeText(const Ref<NSString> &text) { mInformativeText = text; }
    Ref<NSImage> icon() const { return mIcon; }
    void setIcon(const Ref<NSImage> &icon) { mIcon = icon; }
    NSAlertStyle alertStyle() const { return mStyle; }
    void setAlertStyle(NSAlertStyle style) { mStyle = style; }
    bool showsHelp() const { return false; }
    // Adds a button (at most three are shown); the first is the default.
    NSButton *addButtonWithTitle(const Ref<NSString> &title);
    Ref<NSArray> buttons() const;
    NSUInteger buttonCount() const { return mButtons.size(); }
    // The alert's panel, made on first use.
    NSPanel *window();

    NSInteger runModal();
    // As a sheet; the delegate (not retained) receives didEndSelector (see
    // KRModalDelegate) with the return code and contextInfo.
    void beginSheetModalForWindow(NSWindow *window, NSObject *delegate, SEL didEndSelector, void *contextInfo);
    void beginSheetModalForWindow(NSWindow *window, std::function<void(NSInteger)> completion);

    // The code each button answers (for the old function forms).
    NSInteger returnCodeForButton(NSUInteger index) const;
    void buttonPressed(const id &sender);  // the buttons' action

private:
    void layout();
    void layoutButtons(NSView *content);
    void sheetEnded(NSInteger code);
    NSInteger terminalAnswer(class KRTerminalFrontEnd *front);
    Ref<NSString> mMessageText;
    Ref<NSString> mInformativeText;
    Ref<NSImage> mIcon;
    NSAlertStyle mStyle = NSWarningAlertStyle;
    std::vector<Ref<NSButton>> mButtons;
    std::vector<NSInteger> mOldCodes;  // the old functions' codes per button, when made by them
    bool mLaidOut = false;
    bool mAsSheet = false;
    Ref<NSPanel> mPanel;
    KRWeak<NSObject> mSheetDelegate;
    SEL mDidEndSelector;
    void *mContextInfo = nullptr;
    std::function<void(NSInteger)> mCompletion;
};

// The old functions: a modal alert with the title, the message (printf-like,
// already formatted here), and up to three buttons (nil: left out; a nil
// default is "OK"). They answer NSAlertDefaultReturn, NSAlertAlternateReturn
// or NSAlertOtherReturn.
NSInteger NSRunAlertPanel(const Ref<NSString> &title, const Ref<NSString> &message,
                          const Ref<NSString> &defaultButton, const Ref<NSString> &alternateButton,
                          const Ref<NSString> &otherButton);
NSInteger NSRunCriticalAlertPanel(const Ref<NSString> &title, const Ref<NSString> &message,
                                  const Ref<NSString> &defaultButton, const Ref<NSString> &alternateButton,
                                  const Ref<NSString> &otherButton);
NSInteger NSRunInformationalAlertPanel(const Ref<NSString> &title, const Ref<NSString> &message,
                                       const Ref<NSString> &defaultButton, const Ref<NSString> &alternateButton,
                                       const Ref<NSString> &otherButton);
// The formatting forms: the message is a format with arguments.
template <class... Args>
NSInteger NSRunAlertPanelWithFormat(const Ref<NSString> &title, const Ref<NSString> &defaultButton,
                                    const Ref<NSString> &alternateButton, const Ref<NSString> &otherButton,
                                    const Ref<NSString> &format, Args &&...args) {
    return NSRunAlertPanel(title, NSString::stringWithFormat(format, std::forward<Args>(args)...), defaultButton,
                           alternateButton, otherButton);
}

// The system's alert sound.
void NSBeep();
// How many times NSBeep was called (tests).
NSUInteger KRBeepCount();
