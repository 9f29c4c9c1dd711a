// KRFullScreenController: full-screen editing. The edit view fills a
// borderless window over the whole screen; a thumbnail strip (top, left or
// right, in 1 to 4 rows or columns) and a toolbar sit in two windows of
// their own at the screen's edges. Each is pinned (always shown) or slides
// off and comes back when the pointer reaches its edge. The controller also
// sets the system UI mode (the dock and, on the menu-bar screen, the menu
// bar hidden; the menu bar reappears as the pointer nears the top edge),
// lays the two windows out, resizes the strip through its grow bar and
// answers the part of the edit view the photos may fill. Main thread only.
#pragma once

#include "ui/hud/windows/DisappearingWindow.h"

#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSResponder.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRWeak.h"

class EditMgr;
class KREdgeBox;
class KRGrowBar;
class KRThumbView;
class KRToolbarView;
class NSNotification;
class NSScreen;
class NSUndoManager;
class ThumbScrollView;

// The strip's defaults and notifications.
inline constexpr NSStringConstant kFullScreenThumbLocationKey{"FullScreenThumbLocation"};
inline constexpr NSStringConstant kFullScreenThumbRowsKey{"FullScreenThumbRows"};
inline constexpr NSStringConstant kShowFullScreenThumbnailsKey{"ShowFullScreenThumbnails"};
inline constexpr NSStringConstant kShowFullScreenToolbarKey{"ShowFullScreenToolbar"};
inline constexpr NSStringConstant kFullScreenThumbWidthKey{"FullScreenThumbWidth"};
inline constexpr NSStringConstant kFullScreenDebugKey{"FullScreenDebug"};
inline constexpr NSStringConstant kMoveThumbViewNotification{"MoveThumbViewNotification"};
inline constexpr NSStringConstant kThumbViewSetRowsNotification{"ThumbViewSetRowsNotification"};
inline constexpr NSStringConstant kThumbViewLocationKey{"ThumbViewLocationKey"};
inline constexpr NSStringConstant kThumbViewRowsKey{"ThumbViewRowsKey"};

class KRFullScreenController : public NSResponder,
                               public DisappearingWindowDelegate,
                               public NSWindowDelegate,
                               public NSMenuValidation {
    KR_DECLARE_CLASS(KRFullScreenController, NSResponder)
public:
    // Strip locations.
    enum { kTop = 1, kLeft = 2, kRight = 3 };
    // Fixed amounts of the layout, in points.
    static constexpr CGFloat kDefaultThumbSize = 97;
    static constexpr CGFloat kGrowBand = 30;       // between the thumbnails and the strip's inner edge
    static constexpr CGFloat kMenuBarHeight = 22;  // above a top strip
    static constexpr CGFloat kPinnedToolbar = 56;  // the height a pinned toolbar takes
    static constexpr CGFloat kToolWindowHeight = 86;
    static constexpr CGFloat kWidestToolbar = 1250;
    // Delays of the first show and hide after creation, in seconds.
    static constexpr double kInitialShowDelay = 1.5, kInitialHideDelay = 3.0;

    // initWithController:mainView:thumbView:toolbarView:andScreen: builds
    // and shows the three windows; the two auxiliary ones start off screen
    // and slide on after 1.5 s (the unpinned ones off again after 3 s).
    static Ref<KRFullScreenController> controllerWith(EditMgr *controller, NSView *mainView, KRThumbView *thumbView,
                                                      KRToolbarView *toolbarView, NSScreen *screen);
    // Builds the windows only (controllerWith lays them out and shows them).
    KRFullScreenController(EditMgr *controller, NSView *mainView, KRThumbView *thumbView, KRToolbarView *toolbarView,
                           NSScreen *screen);
    ~KRFullScreenController() override;

    DisappearingWindow *window() const { return mWindow.get(); }
    DisappearingWindow *thumbWindow() const { return mThumbWindow.get(); }
    DisappearingWindow *toolWindow() const { return mToolWindow.get(); }
    ThumbScrollView *thumbScrollView() const { return mThumbScrollView.get(); }
    KREdgeBox *thumbEdgeBox() const { return mThumbEdgeBox.get(); }
    KRGrowBar *growBar() const { return mGrowBar.get(); }
    KRThumbView *thumbView() const { return mThumbView.get(); }
    NSRect currentScreenRect() const { return mCurrentScreenRect; }
    int thumbWindowLocation() const { return mThumbWindowLocation; }
    int thumbWindowRows() const { return mThumbWindowRows; }
    bool isThumbWindowVisible() const { return isShown(mThumbWindow.get()); }
    bool isToolWindowVisible() const { return isShown(mToolWindow.get()); }
    void showThumbWindow();
    void showToolWindow();
    // The pins: "ShowFullScreenThumbnails" and "ShowFullScreenToolbar".
    bool showPlacard() const;
    bool showTools() const;
    bool menuBarShown() const { return mMenuBarShown; }
    bool menuBarAutoHide() const { return mMenuBarAutoHide; }
    bool finishing() const { return mFinishing; }

    // -- Actions
    void toggleThumbView(const id &sender);
    void toggleToolbar(const id &sender);
    void thumbnailLocationAction(const id &sender);
    void thumbnailRowsAction(const id &sender);
    void thumbnailAlbumAction(const id &) {}
    void relocateThumbView(NSNotification *notification);
    // Asked of edit mode's controller.
    bool validateMenuItem(NSMenuItem *item) override;

    // -- Leaving
    void beginExitFromFullscreen();
    void exit();
    void done();

    // The screen point tool panels are centred on: the edit view's centre,
    // 92 points above the bottom of its window.
    NSPoint centeredPointForHUDPanel() const;

    // -- Responder
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(NSEvent *event) override;
    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    void mouseMoved(NSEvent *event) override;

    // -- Window delegate
    NSUndoManager *windowWillReturnUndoManager(NSWindow *window) override;
    void windowDidResignKey(NSNotification *notification) override;
    void windowWillAnimateOn(DisappearingWindow *window) override { willAnimateOn(window); }
    void windowWillAnimateOff(DisappearingWindow *window) override { willAnimateOff(window); }

    // -- The first show and hide
    void initialAnimateOn();
    void initialAnimateOff();

    // -- The menu bar
    void _showMenuBar();
    void _hideMenuBar();
    void _enableMenuBarAutoHider();
    void _disableMenuBarAutoHider();
    void unsuspendAll();
    bool suspendAutoMenu() const { return mSuspendAutoMenu; }
    bool suspendAutoTool() const { return mSuspendAutoTool; }
    bool suspendAutoThumb() const { return mSuspendAutoThumb; }

    // -- Layout
    void layoutThumbAndToolViews();
    NSRect usableArea() const;
    static NSRect predictedUsableArea();
    // The stored thumbnail size (0, not stored or not a positive number: 97).
    static CGFloat storedThumbSize();
    void growBarBeginResizeWindow(const id &bar);
    void growBarDidResizeWindow(const id &bar);
    void growBarEndResizeWindow(const id &bar);

private:
    void start();
    static bool isShown(DisappearingWindow *w) { return w && w->isOnScreen() && w->isVisible(); }
    // The hover coordination, with the controller itself standing for the menu bar (nil window).
    void willAnimateOn(DisappearingWindow *window);
    void willAnimateOff(DisappearingWindow *window);
    void suspendMenu();
    void resumeMenu();
    static void suspend(DisappearingWindow *w, bool &flag);
    static void resume(DisappearingWindow *w, bool &flag);
    bool isSide() const { return mThumbWindowLocation == kLeft || mThumbWindowLocation == kRight; }
    // One animation of the auxiliary windows (made on the first need).
    Ref<SVMultiWindowAnimation> &animationFor(Ref<SVMultiWindowAnimation> &slot);
    void buildFullScreenWindow(NSRect r);
    void buildThumbWindow(NSRect r, bool menuScreen);
    void buildToolWindow(NSRect r, KRToolbarView *toolbarView);
    void readStripDefaults();
    void placeStripViews(NSRect frame, CGFloat extent);
    void configureThumbView(bool side);
    void placeToolWindow(CGFloat screenWidth);
    void settleWindow(DisappearingWindow *w, bool wasVisible, bool pinned);
    void bringOn(DisappearingWindow *w, bool wasVisible, bool pinned, NSInteger levelOffset);

    Ref<DisappearingWindow> mThumbWindow;
    Ref<ThumbScrollView> mThumbScrollView;
    Ref<KRThumbView> mThumbView;
    Ref<KREdgeBox> mThumbEdgeBox;
    int mThumbWindowLocation = kTop;
    int mThumbWindowRows = 1;
    Ref<DisappearingWindow> mToolWindow;
    NSRect mCurrentScreenRect = NSZeroRect;
    Ref<KRGrowBar> mGrowBar;
    bool mSuspendAutoMenu = false;
    bool mSuspendAutoTool = false;
    bool mSuspendAutoThumb = false;
    bool mMenuBarShown = false;
    bool mMenuBarAutoHide = false;
    bool mFinishing = false;
    Ref<DisappearingWindow> mWindow;
    KRWeak<EditMgr> mViewController;
    Ref<NSView> mMainView;
};
