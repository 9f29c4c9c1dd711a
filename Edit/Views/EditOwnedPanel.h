// What the navigator's and the loupe's controllers share (both owned by the
// edit mode controller, not reference counted): a borderless panel at the
// mode's window level, its frame remembered under the panel's name.
#pragma once

#include "Edit/Views/EditModeHosts.h"

#include "platform/Foundation/NSObject.h"
#include "ui/hud/windows/HUDWindow.h"

class EditOwnedPanel;

// The panel's window delegate and close box: passes closeHUD: and close: on
// to the controller while it lives.
class EditOwnedPanelActions : public NSObject {
    KR_DECLARE_CLASS(EditOwnedPanelActions, NSObject)
public:
    EditOwnedPanel *owner = nullptr;
    void closeHUD(const id &sender);
};

class EditOwnedPanel : public EditModePanel {
public:
    // init: one below the main-menu level.
    explicit EditOwnedPanel(const NSStringConstant &frameKey);

    HUDWindow *panel() const { return mPanel.get(); }
    NSInteger windowLevel() const { return mWindowLevel; }
    // Makes the panel and its views once.
    virtual void initialize() = 0;
    void showPanel() override;
    bool panelIsVisible() const override;
    void setFullScreenMode() override;
    void setNormalMode() override;
    virtual void closeHUD(const id &sender) = 0;

protected:
    // A controller that goes hears nothing more of its panel.
    void detachActions() { mActions->owner = nullptr; }
    // A borderless panel over `content` that stays when closed and hides
    // while the program is inactive.
    void makePanel(NSRect content);
    // Not opaque, at 0.999, with a shadow, at the current level.
    void finishPanel();
    // The frame under the panel's name, written at once.
    void saveFrame();
    const NSStringConstant &frameKey() const { return mFrameKey; }

    Ref<HUDWindow> mPanel;
    NSInteger mWindowLevel = 0;
    Ref<EditOwnedPanelActions> mActions;

private:
    void setLevel(NSInteger level);

    const NSStringConstant &mFrameKey;
};
