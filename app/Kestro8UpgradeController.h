// The upgrade window: shows which library will be upgraded, offers Quit,
// Continue and another library, and while the upgrade runs shows a progress
// bar and text inside a modal session. One shared controller.
//
// States: 0 prepare (title, description with the library path, Quit,
// Continue and the choose-library button) and 1 work (title, working
// description then the store's progress texts, the progress bar only; both
// buttons ignore clicks).
#pragma once

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"

class AppController;
class LibraryFinder;

// The bar at the foot of the window: light grey with a grey line, 3 points
// wide, along its top edge.
class Kestro8BottomWindowView : public NSView {
    KR_DECLARE_CLASS(Kestro8BottomWindowView, NSView)
public:
    Kestro8BottomWindowView() = default;
    explicit Kestro8BottomWindowView(NSRect frame) : NSView(frame) {}
    void drawRect(NSRect dirtyRect) override;
};

class Kestro8UpgradeController : public NSObject {
    KR_DECLARE_CLASS(Kestro8UpgradeController, NSObject)
public:
    enum State { kPrepare = 0, kWork = 1 };

    Kestro8UpgradeController() = default;
    // The shared controller, made (and its window built) on first use.
    static Kestro8UpgradeController *sharedInstance();
    // For tests: forgets the shared controller (its window is closed).
    static void resetSharedInstance();
    // Builds the window layout, centres the window and makes it white.
    void init();

    void setAppController(AppController *controller) { mAppController = controller; }
    AppController *appController() const { return mAppController; }
    NSWindow *window() const { return mWindow.get(); }
    int state() const { return mState; }

    void configurePrepareState(const Ref<NSString> &path);
    void configureWorkState();
    void endWorkState();
    // A nil text keeps the current one; a value below 0 (or not a number)
    // makes the bar indeterminate and leaves its value alone.
    void setProgressStateWithText(const Ref<NSString> &text, float value);
    void keepResponsive();
    void setLibraryPath(const Ref<NSString> &path);

    // Actions of the window layout.
    void leftButtonClicked(const id &sender);
    void rightButtonClicked(const id &sender);
    void chooseLibrary(const id &sender);

    void awakeFromNib() {}

    // Outlets, connected by the layout builder.
    Ref<NSWindow> mWindow;
    Ref<NSTextField> mTitle;
    Ref<NSTextField> mDescription;
    Ref<NSButton> mLeftButton;
    Ref<NSButton> mRightButton;
    Ref<NSImageView> mImageView;
    Ref<NSProgressIndicator> mProgressIndicator;
    Ref<NSButton> mChooseLibraryButton;
    Ref<NSView> mBottomView;

private:
    int mState = kPrepare;
    AppController *mAppController = nullptr;
    NSModalSession mModalSession = nullptr;
    Ref<LibraryFinder> mLibraryFinder;
};

// The window layout "Kestro8Upgrader": makes the window and its views,
// connects the owner's outlets and actions, then sends awakeFromNib.
void KRBuildKestro8UpgraderLayout(Kestro8UpgradeController *owner);
