#include "Edit/Views/EditOwnedPanel.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

KR_DEFINE_CLASS(EditOwnedPanelActions, NSObject)

KR_METHODS(EditOwnedPanelActions) {
    cls.addMethod("closeHUD:", &EditOwnedPanelActions::closeHUD);
    cls.addMethod("close:", &EditOwnedPanelActions::closeHUD);
}

void EditOwnedPanelActions::closeHUD(const id &sender) {
    if (owner) owner->closeHUD(sender);
}

EditOwnedPanel::EditOwnedPanel(const NSStringConstant &frameKey)
    : mWindowLevel(CGWindowLevelForKey(kCGMainMenuWindowLevelKey) - 1), mActions(makeRef<EditOwnedPanelActions>()),
      mFrameKey(frameKey) {
    mActions->owner = this;
}

void EditOwnedPanel::showPanel() {
    initialize();
    mPanel->orderFront(nullptr);
}

bool EditOwnedPanel::panelIsVisible() const { return mPanel && mPanel->isVisible(); }

void EditOwnedPanel::setFullScreenMode() { setLevel(CGWindowLevelForKey(kCGMainMenuWindowLevelKey) - 1); }

void EditOwnedPanel::setNormalMode() { setLevel(CGWindowLevelForKey(kCGFloatingWindowLevelKey)); }

void EditOwnedPanel::setLevel(NSInteger level) {
    mWindowLevel = level;
    if (mPanel) mPanel->setLevel(mWindowLevel);
}

void EditOwnedPanel::makePanel(NSRect content) {
    mPanel = makeRef<HUDWindow>(content, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    mPanel->setReleasedWhenClosed(false);
    mPanel->setHidesOnDeactivate(true);
}

void EditOwnedPanel::finishPanel() {
    mPanel->setOpaque(false);
    mPanel->setAlphaValue(0.999);
    mPanel->setHasShadow(true);
    mPanel->setLevel(mWindowLevel);
}

void EditOwnedPanel::saveFrame() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(NSStringFromRect(mPanel->frame()), mFrameKey);
    defaults->synchronize();
}
