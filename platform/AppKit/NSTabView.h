// NSTabView and NSTabViewItem: panes of which one shows at a time, chosen by
// a row of tabs along the top (or by the program alone without tabs). The
// selected item's view fills the content rect and follows the tab view's
// size. Selecting asks the delegate (tabViewShouldSelectTabViewItem), tells it
// before and after (tabViewWillSelectTabViewItem / tabViewDidSelectTabViewItem).
#pragma once

#include "platform/AppKit/NSView.h"

class NSTabView;

enum NSTabViewType : NSInteger {
    NSTopTabsBezelBorder = 0,
    NSNoTabsBezelBorder = 4,
    NSNoTabsLineBorder = 5,
    NSNoTabsNoBorder = 6,
};

class NSTabViewItem : public NSObject {
    KR_DECLARE_CLASS(NSTabViewItem, NSObject)
public:
    NSTabViewItem() = default;
    explicit NSTabViewItem(const id &identifier) : mIdentifier(identifier) {}  // initWithIdentifier:

    id identifier() const { return mIdentifier; }
    void setIdentifier(const id &identifier) { mIdentifier = identifier; }
    Ref<NSString> label() const { return mLabel ? mLabel : ""_ns; }
    void setLabel(const Ref<NSString> &label);
    NSView *view() const { return mView.get(); }
    void setView(const Ref<NSView> &view);
    NSView *initialFirstResponder() const { return mInitialFirstResponder.get(); }
    void setInitialFirstResponder(NSView *view) { mInitialFirstResponder = view; }
    NSTabView *tabView() const { return mTabView.get(); }
    void setTabView(NSTabView *tabView) { mTabView = tabView; }

private:
    id mIdentifier;
    Ref<NSString> mLabel;
    Ref<NSView> mView;
    KRWeak<NSView> mInitialFirstResponder;
    KRWeak<NSTabView> mTabView;
};

// The delegate's messages (adopt by deriving).
class NSTabViewDelegate {
public:
    virtual ~NSTabViewDelegate() = default;
    virtual bool tabViewShouldSelectTabViewItem(NSTabView *tabView, NSTabViewItem *item) { return true; }
    virtual void tabViewWillSelectTabViewItem(NSTabView *tabView, NSTabViewItem *item) {}
    virtual void tabViewDidSelectTabViewItem(NSTabView *tabView, NSTabViewItem *item) {}
};

class NSTabView : public NSView {
    KR_DECLARE_CLASS(NSTabView, NSView)
public:
    NSTabView() = default;
    explicit NSTabView(NSRect frame) : NSView(frame) {}
    static CGFloat tabHeight() { return 22; }

    void addTabViewItem(const Ref<NSTabViewItem> &item);
    void insertTabViewItem(const Ref<NSTabViewItem> &item, NSInteger index);
    void removeTabViewItem(NSTabViewItem *item);
    Ref<NSArray> tabViewItems() const;
    NSInteger numberOfTabViewItems() const { return static_cast<NSInteger>(mItems.size()); }
    NSTabViewItem *tabViewItemAtIndex(NSInteger index) const;
    NSInteger indexOfTabViewItem(NSTabViewItem *item) const;
    // NSNotFound when no item has the identifier.
    NSInteger indexOfTabViewItemWithIdentifier(const id &identifier) const;

    NSTabViewItem *selectedTabViewItem() const { return mSelected.get(); }
    void selectTabViewItem(NSTabViewItem *item);
    void selectTabViewItemAtIndex(NSInteger index);
    void selectTabViewItemWithIdentifier(const id &identifier);
    void takeSelectedTabViewItemFromSender(const id &sender);

    NSObject *delegate() const { return mDelegate.get(); }
    void setDelegate(NSObject *delegate) { mDelegate = delegate; }
    NSTabViewType tabViewType() const { return mType; }
    void setTabViewType(NSTabViewType type);
    // The rect the selected item's view fills (own coordinates).
    NSRect contentRect() const;
    // The tab of an item (empty without tabs).
    NSRect rectOfTabAtIndex(NSInteger index) const;

    bool isFlipped() const override { return true; }
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;
    void resizeSubviewsWithOldSize(NSSize oldSize) override;

private:
    bool hasTabs() const { return mType == NSTopTabsBezelBorder; }
    CGFloat borderWidth() const { return mType == NSNoTabsNoBorder ? 0 : 1; }
    void placeSelectedView();

    std::vector<Ref<NSTabViewItem>> mItems;
    KRWeak<NSTabViewItem> mSelected;
    KRWeak<NSObject> mDelegate;
    NSTabViewType mType = NSTopTabsBezelBorder;
};
