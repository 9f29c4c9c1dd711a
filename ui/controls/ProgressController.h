// ProgressController: the object through which long operations report their
// progress (reading an older library, loading, batch changes, exports ...).
// Callers create it with a window, start it with a text, report with
// incrementBy / setPercentDone, ask isCanceled between steps, and stop it.
//
// It shows nothing: the progress panel it was made for (two lines of text, a
// bar and a cancel button, as a sheet or a window in a modal session) is never
// loaded, so most operations accept their arguments and do nothing, and the
// rest store what they are given or forward it to the panel's parts, which
// are absent. The upgrade shows its progress in its own window instead.
// The panel's fields are protected so that a subclass that does load a panel
// can fill them.
#pragma once

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArray.h"

class ProgressController : public NSObject {
    KR_DECLARE_CLASS(ProgressController, NSObject)
public:
    ProgressController() = default;
    // initWithWindow: the window the panel would attach to (not retained).
    explicit ProgressController(NSWindow *window);
    ~ProgressController() override;

    // -- Operations with an effect --
    NSWindow *window() const;
    NSWindow *sheet() const { return mSheet.get(); }
    NSProgressIndicator *progressBar() const { return mProgressBar.get(); }
    void setIndeterminate(bool flag);
    bool isIndeterminate() const;
    void display();
    // Sends setPercentDone with (current value + amount) / (bar max - bar
    // min), divided in double and rounded to float; the current value stays.
    void incrementBy(float amount);
    // setCancelObject:andSelector: and setCancelObject:cancelSelector:doneSelector:
    void setCancelObject(NSObject *object, SEL cancelSelector);
    void setCancelObject(NSObject *object, SEL cancelSelector, SEL doneSelector);
    // Runs an open modal session once, then answers whether the user cancelled.
    bool isCanceled();
    // Forgets the modal session and the sheet state without ending anything.
    void exceptionedOut();
    bool _ensureNibLoaded() { return true; }
    void setCancelButtonTitle(const Ref<NSString> &title) { _setCancelString(title); }

    // -- Operations that accept their arguments and do nothing --
    void _start(const Ref<NSString> &text, bool enableCancel, const Ref<NSString> &cancelString, bool setMinMax,
                float min, float max, bool floatModal) {}
    void start(const Ref<NSString> &text) {}
    void start(const Ref<NSString> &text, bool enableCancel) {}                // start:enableCancel:
    void startCancelString(const Ref<NSString> &text, const Ref<NSString> &cancelString) {}  // start:cancelString:
    void startWithMin(float min, float max, const Ref<NSString> &text) {}
    void startWithMin(float min, float max, const Ref<NSString> &text, bool enableCancel) {}
    void startWithMinCancelString(float min, float max, const Ref<NSString> &text,
                                  const Ref<NSString> &cancelString) {}
    void displayModalWindowWithText(const Ref<NSString> &text) {}
    void keepModalResponsive() {}
    void pause() {}
    void resume() {}
    void stop() {}
    void setMin(float min, float max) {}
    void setPrimaryText(const Ref<NSString> &text) {}
    void setSecondaryText(const Ref<NSString> &text) {}
    void resizeToAcommodateText() {}
    // A named hook: the panel's bar would take the fraction; ignored here.
    virtual void setPercentDone(float fraction) {}
    void cancel(const id &sender) {}
    virtual void _useCancel(bool flag) {}
    void _setCancelString(const Ref<NSString> &title) {}
    void _endProgress(NSWindow *sheet, NSInteger returnCode, void *contextInfo) {}

    // For callers that read the stored state.
    NSObject *cancelObject() const { return mCancelObject.get(); }
    SEL cancelSelector() const { return mCancelSelector; }
    SEL doneSelector() const { return mDoneSelector; }
    float currentValue() const { return mCurrentValue; }

protected:
    KRWeak<NSWindow> mWindow;
    Ref<NSWindow> mSheet;
    Ref<NSTextField> mPrimaryText;
    Ref<NSTextField> mSecondaryText;
    Ref<NSProgressIndicator> mProgressBar;
    Ref<NSButton> mCancelButton;
    KRWeak<NSObject> mCancelObject;
    SEL mCancelSelector;
    SEL mDoneSelector;
    bool mCanceled = false;
    float mMinimumIncrement = 0;
    float mCurrentValue = 0;
    NSModalSession modalSession = nullptr;
    Ref<NSMutableArray> mProgressNibObjects;
    bool mUsingSheet = false;
};
