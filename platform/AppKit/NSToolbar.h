// NSToolbar and NSToolbarItem: the strip of item buttons under a window's
// title bar. The delegate names the items (allowed, default, selectable
// identifiers) and makes each one; the toolbar asks for the default ones when
// it is installed in a window (NSWindow::setToolbar), which grows by the
// strip's height keeping its top edge. A click on an item sends its action to
// its target (nil: the responder chain) and, for a selectable item, selects it.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/Graphics/NSImage.h"

class NSToolbar;
class NSWindow;
class KRWindowToolbarView;

class NSToolbarItem : public NSObject {
    KR_DECLARE_CLASS(NSToolbarItem, NSObject)
public:
    NSToolbarItem() = default;
    explicit NSToolbarItem(const Ref<NSString> &identifier) : mIdentifier(identifier) {}  // initWithItemIdentifier:

    Ref<NSString> itemIdentifier() const { return mIdentifier; }
    Ref<NSString> label() const { return mLabel ? mLabel : ""_ns; }
    void setLabel(const Ref<NSString> &label) { mLabel = label; changed(); }
    Ref<NSString> paletteLabel() const { return mPaletteLabel ? mPaletteLabel : label(); }
    void setPaletteLabel(const Ref<NSString> &label) { mPaletteLabel = label; }
    Ref<NSImage> image() const { return mImage; }
    void setImage(const Ref<NSImage> &image) { mImage = image; changed(); }
    NSObject *target() const { return mTarget.get(); }
    void setTarget(NSObject *target) { mTarget = target; }
    SEL action() const { return mAction; }
    void setAction(SEL action) { mAction = action; }
    NSInteger tag() const { return mTag; }
    void setTag(NSInteger tag) { mTag = tag; }
    bool isEnabled() const { return mEnabled; }
    void setEnabled(bool flag) { mEnabled = flag; changed(); }
    Ref<NSString> toolTip() const { return mToolTip; }
    void setToolTip(const Ref<NSString> &text) { mToolTip = text; }
    NSToolbar *toolbar() const { return mToolbar.get(); }
    void setToolbar(NSToolbar *toolbar) { mToolbar = toolbar; }

private:
    void changed();
    Ref<NSString> mIdentifier;
    Ref<NSString> mLabel, mPaletteLabel, mToolTip;
    Ref<NSImage> mImage;
    KRWeak<NSObject> mTarget;
    SEL mAction;
    NSInteger mTag = 0;
    bool mEnabled = true;
    KRWeak<NSToolbar> mToolbar;
};

// The delegate's messages (adopt by deriving). Nil from
// toolbarSelectableItemIdentifiers: the toolbar has no selected item.
class NSToolbarDelegate {
public:
    virtual ~NSToolbarDelegate() = default;
    virtual Ref<NSArray> toolbarAllowedItemIdentifiers(NSToolbar *toolbar) { return nullptr; }
    virtual Ref<NSArray> toolbarDefaultItemIdentifiers(NSToolbar *toolbar) { return nullptr; }
    virtual Ref<NSArray> toolbarSelectableItemIdentifiers(NSToolbar *toolbar) { return nullptr; }
    virtual Ref<NSToolbarItem> toolbarItemForItemIdentifier(NSToolbar *toolbar, NSString *identifier,
                                                            bool willBeInserted) {
        return nullptr;
    }
};

class NSToolbar : public NSObject {
    KR_DECLARE_CLASS(NSToolbar, NSObject)
public:
    NSToolbar() : NSToolbar(""_ns) {}
    explicit NSToolbar(const Ref<NSString> &identifier);  // initWithIdentifier:
    ~NSToolbar() override;
    static CGFloat barHeight() { return 56; }

    Ref<NSString> identifier() const { return mIdentifier; }
    NSObject *delegate() const { return mDelegate.get(); }
    void setDelegate(NSObject *delegate) { mDelegate = delegate; }
    // The items, made from the delegate's default identifiers on first use
    // (identifiers it makes no item for are left out).
    Ref<NSArray> items();
    // YES when the delegate names selectable items.
    bool supportsSelection();
    Ref<NSString> selectedItemIdentifier() const { return mSelected; }
    void setSelectedItemIdentifier(const Ref<NSString> &identifier);
    bool isVisible() const { return mVisible; }
    void setVisible(bool flag);

    // For the window: the strip it shows and the window it is in.
    NSView *barView();
    NSWindow *window() const { return mWindow.get(); }
    void setWindow(NSWindow *window) { mWindow = window; }
    // A click on an item (the strip calls it).
    void itemClicked(NSToolbarItem *item);

private:
    Ref<NSString> mIdentifier;
    KRWeak<NSObject> mDelegate;
    std::vector<Ref<NSToolbarItem>> mItems;
    bool mItemsMade = false;
    Ref<NSString> mSelected;
    bool mVisible = true;
    KRWeak<NSWindow> mWindow;
    Ref<KRWindowToolbarView> mBar;
};

// The strip: items side by side from the left, image over label.
class KRWindowToolbarView : public NSView {
    KR_DECLARE_CLASS(KRWindowToolbarView, NSView)
public:
    KRWindowToolbarView() = default;
    explicit KRWindowToolbarView(NSToolbar *toolbar) : mToolbar(toolbar) {}
    // Where item i sits (own coordinates; empty past the last).
    NSRect rectOfItemAtIndex(NSInteger index) const;
    bool isFlipped() const override { return true; }
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;
    // The tip of the item under the point.
    Ref<NSString> toolTipAtPoint(NSPoint point, NSRect *rect) override;

private:
    KRWeak<NSToolbar> mToolbar;
};
