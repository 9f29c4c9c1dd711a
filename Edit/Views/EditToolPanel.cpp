// The tool panels' shared window: made, placed, shown, closed.
#include "Edit/Views/EditToolPanel.h"

#include "Edit/Edit.h"
#include "Edit/Views/EditMgr.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>

KR_DEFINE_CLASS(EditToolPanel, NSObject)

namespace {

NSInteger floatingLevel() { return CGWindowLevelForKey(kCGFloatingWindowLevelKey); }

// Wholly inside: origin at or above the visible frame's, far edges at or below.
bool inside(NSRect visible, NSRect r) {
    return r.origin.x >= visible.origin.x && r.origin.y >= visible.origin.y && NSMaxX(r) <= NSMaxX(visible) &&
           NSMaxY(r) <= NSMaxY(visible);
}

}  // namespace

EditToolPanel::EditToolPanel(const EditToolPanelStyle &style) : mWindowLevel(floatingLevel()), mStyle(style) {}

EditToolPanel::~EditToolPanel() {
    if (mPanel && mPanel->isVisible()) {
        if (NSWindow *parent = mPanel->parentWindow()) parent->removeChildWindow(mPanel.get());
        mPanel->close();
    }
}

void EditToolPanel::intializeMainView() {
    if (mMainView) return;
    Ref<NSScreen> screen = NSScreen::mainScreen();
    const NSRect visible = screen ? screen->visibleFrame() : NSMakeRect(0, 0, 1024, 768);
    const NSRect content =
        NSMakeRect(visible.size.width / 2, visible.size.height / 2, mStyle.width, mStyle.height);
    mPanel = makeRef<HUDWindow>(content, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    mPanel->setReleasedWhenClosed(false);
    mPanel->setHidesOnDeactivate(false);
    mMainView = makeRef<HUDHorizontalView>(NSMakeRect(0, 0, mStyle.width, mStyle.height), this, mStyle.closeButton);
    mPanel->setContentView(mMainView);
    if (mStyle.titleKey)
        mPanel->setTitle(NSLocalizedString(NSString::stringWithUTF8String(mStyle.titleKey), nullptr));
    mMainView->setDivideSubviews(mStyle.dividers);
    if (mStyle.resizesToTitle) mMainView->setResizesToTitle(true);
    placePanel(visible);
    mPanel->setMovableByWindowBackground(true);
    mPanel->setOpaque(false);
    mPanel->setAlphaValue(0.999);
    mPanel->setHasShadow(false);
    mPanel->setLevel(mWindowLevel);
    layoutMainView();
    mPanel->setDelegate(this);
    mMainView->display();
}

// A remembered frame wholly inside the visible area and at least 10 points
// each way keeps its place; otherwise the panel goes to the main window's
// right edge, centred in height, and that place is remembered.
void EditToolPanel::placePanel(NSRect visible) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    const Ref<NSString> key = NSString::stringWithUTF8String(mStyle.frameKey);
    bool placed = false;
    if (Ref<NSString> text = defaults->stringForKey(key)) {
        const NSRect saved = NSRectFromString(text);
        if (inside(visible, saved) && saved.size.width >= 10 && saved.size.height >= 10) {
            mPanel->setFrame(saved, false);
            placed = true;
        }
    }
    if (placed && inside(visible, mPanel->frame())) return;
    NSWindow *main = NSApp ? NSApp->mainWindow() : nullptr;
    const NSRect around = main && main != mPanel.get() ? main->frame() : visible;
    const NSRect f = mPanel->frame();
    mPanel->setFrameOrigin(
        NSMakePoint(NSMaxX(around) - f.size.width, around.origin.y + (around.size.height - f.size.height) / 2));
    defaults->setObject(NSStringFromRect(mPanel->frame()), key);
    defaults->synchronize();
}

void EditToolPanel::attachAndShow() {
    NSWindow *main = NSApp ? NSApp->mainWindow() : nullptr;
    if (!mPanel->parentWindow() && mWindowLevel == floatingLevel() && main && main != mPanel.get())
        main->addChildWindow(mPanel.get(), NSWindowAbove);
    mPanel->orderFront(nullptr);
    refresh();
}

void EditToolPanel::showPanel() {
    intializeMainView();
    attachAndShow();
}

void EditToolPanel::showPanelCenteredOn(NSPoint point) {
    intializeMainView();
    const NSSize size = mPanel->frame().size;
    mPanel->setFrameOrigin(NSMakePoint(point.x - size.width / 2, point.y - size.height / 2));
    mPanel->display();
    attachAndShow();
}

void EditToolPanel::saveFrame() const {
    if (!mPanel) return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(NSStringFromRect(mPanel->frame()), NSString::stringWithUTF8String(mStyle.frameKey));
    defaults->synchronize();
}

void EditToolPanel::closePanel() {
    if (!mPanel) return;
    saveFrame();
    if (NSWindow *parent = mPanel->parentWindow()) parent->removeChildWindow(mPanel.get());
    mPanel->close();
}

bool EditToolPanel::isVisible() const { return mPanel && mPanel->isVisible(); }

void EditToolPanel::refresh() {
    if (mMainView) mMainView->setNeedsDisplay(true);
}

void EditToolPanel::setNormalMode() {
    mWindowLevel = floatingLevel();
    if (mPanel) mPanel->setLevel(mWindowLevel);
}

void EditToolPanel::setFullScreenMode() {
    mWindowLevel = CGWindowLevelForKey(kCGMainMenuWindowLevelKey) - 1;
    if (mPanel) mPanel->setLevel(mWindowLevel);
}

void EditToolPanel::makeEditWindowKey() const {
    EditMgrHost *host = mEdit ? mEdit->editMgr() : nullptr;
    if (auto *mgr = dynamic_cast<EditMgr *>(host)) {
        if (NSWindow *w = mgr->window()) w->makeKeyWindow();
    } else if (host) {
        host->makeWindowKeyAndOrderFront();
    }
}

EditLayerHost *EditToolPanel::editLayer() const { return mEdit ? mEdit->editLayer() : nullptr; }

void KRStyleToolPanelLabel(NSControl *label) {
    if (!label) return;
    label->setFont(NSFont::fontWithName("LucidaGrande"_ns, 10));
    label->setAlignment(NSLeftTextAlignment);
    if (auto *field = kr_cast<NSTextField>(label)) field->setTextColor(NSColor::whiteColor());
}
