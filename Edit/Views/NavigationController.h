// The navigator panel: while a photo is zoomed beyond the edit view it shows
// the whole photo small (its longer side 128 points) with the visible part
// outlined and the rest dimmed. Dragging the outline scrolls the photo; a
// click elsewhere centres the view on that point. The editor decides when
// the panel is wanted; closing it by its button tells the photo layer, which
// keeps it away until the zoom changes.
#pragma once

#include "Edit/Views/EditModeHosts.h"
#include "Edit/Views/EditOwnedPanel.h"

#include "platform/AppKit/NSView.h"
#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIImage.h"
#include "ui/hud/widgets/HUDView.h"
#include "ui/hud/windows/HUDWindow.h"

class Edit;
class NavigationController;

class NavigationView : public NSView {
    KR_DECLARE_CLASS(NavigationView, NSView)
public:
    static constexpr CGFloat kThumbSide = 128, kInset = 6, kMinLandscapeHeight = 64, kMinPortraitWidth = 96;

    NavigationView() : NavigationView(NSZeroRect) {}
    explicit NavigationView(NSRect frame) : NSView(frame) {}

    void setController(NavigationController *controller) { mController = controller; }
    bool acceptsFirstResponder() const override { return false; }
    bool acceptsFirstMouse(NSEvent *) override { return true; }
    // The frame and the panel's content follow the photo's proportions.
    void updateFrame();
    // The photo scaled so that its longer side is 128 (nil without one).
    Ref<CIImage> filteredImage();
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;
    void drag(NSEvent *event);
    void refreshResources();
    NSRect currentRect() const { return mCurrentRect; }

private:
    // The editor's filter result when the editor shows a photo (else nil).
    Ref<CIImage> photoImage() const;
    void scrollTo(NSPoint p, NSPoint grab);

    NavigationController *mController = nullptr;
    Ref<CIContext> mCoreContext;
    CGContextRef mContextPort = nullptr;  // the port mCoreContext draws into
    NSRect mCurrentRect = NSZeroRect;
    NSPoint mOffset = NSZeroPoint;
};

// Owned by the edit mode controller (not reference counted); its panel's
// actions reach it through EditOwnedPanelActions.
class NavigationController : public EditOwnedPanel, public EditNavigationHost {
public:
    NavigationController();  // init: one below the main-menu level
    ~NavigationController() override;

    void initialize() override;
    void setEdit(Edit *edit) override;
    Edit *edit() const { return mEdit; }
    HUDView *mainView() const { return mMainView.get(); }
    NavigationView *navigationView() const { return mNavView.get(); }
    // The mode's panel and the editor's navigation host answer alike.
    bool panelIsVisible() const override { return EditOwnedPanel::panelIsVisible(); }
    void refresh() override;
    void closePanel() override;
    void closeHUD(const id &sender) override;
    void layoutMainView();
    void mouseExited(NSEvent *) {}

private:
    void placePanel(NSRect visible);

    Ref<HUDView> mMainView;
    Ref<NavigationView> mNavView;
    Edit *mEdit = nullptr;
};
