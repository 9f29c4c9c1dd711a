// EditToolPanel: what the tool panels of edit mode (crop, retouch and
// red-eye, straighten) share: a one-row heads-up bar in a floating window,
// built once on first show, placed from its remembered frame or beside the
// main window, attached to the main window while at the floating level, and
// closed (kept allocated) with its frame remembered. Each panel differs only
// by the values of its style row and its own layout.
#pragma once

#include "Edit/Views/EditModeHosts.h"

#include "ui/hud/widgets/HUDHorizontalView.h"
#include "ui/hud/windows/HUDWindow.h"

class Edit;

struct EditToolPanelStyle {
    const char *frameKey;  // user-defaults key of the remembered frame
    CGFloat width, height;  // the initial content size
    bool closeButton;
    const char *titleKey;  // nullptr: the panel sets its title itself
    bool dividers;
    bool resizesToTitle;
};

class EditToolPanel : public NSObject, public EditModePanel {
    KR_DECLARE_CLASS(EditToolPanel, NSObject)
public:
    // init: the floating window level.
    explicit EditToolPanel(const EditToolPanelStyle &style);
    ~EditToolPanel() override;

    void showPanel() override;
    void showPanelCenteredOn(NSPoint point) override;
    void closePanel() override;
    bool isVisible() const override;
    void refresh() override;
    void setNormalMode() override;
    void setFullScreenMode() override;
    void intializeMainView();
    virtual void layoutMainView() {}
    void setEdit(Edit *edit) override { mEdit = edit; }
    Edit *edit() const { return mEdit; }

    HUDHorizontalView *mainView() const { return mMainView.get(); }
    HUDWindow *panel() const { return mPanel.get(); }
    NSInteger windowLevel() const { return mWindowLevel; }
    const EditToolPanelStyle &style() const { return mStyle; }

protected:
    // The window of the edit becomes key (the keys go back to the photo).
    void makeEditWindowKey() const;
    // The edit's photo layer (null without edit).
    EditLayerHost *editLayer() const;
    void saveFrame() const;

    Ref<HUDHorizontalView> mMainView;
    Ref<HUDWindow> mPanel;
    NSInteger mWindowLevel = 0;
    Edit *mEdit = nullptr;

private:
    void placePanel(NSRect visible);
    void attachAndShow();
    const EditToolPanelStyle mStyle;
};

// The label style of the tool panels: Lucida Grande 10 points, white,
// left-aligned (HUD text draws its own shadow).
void KRStyleToolPanelLabel(NSControl *label);
