// NSPopUpButtonCell and NSPopUpButton: a button that opens a menu.
//
// A pop-up shows its selected item and opens its menu with that item over
// the button; choosing an item selects it (with altersStateOfSelectedItem,
// the chosen item gets the check mark and the previous one loses it). A
// pull-down shows the title of its first item, which is not offered in the
// menu; the menu opens beside the button on the preferred edge (in the
// platform's flipped sense: NSMaxYEdge below, NSMinYEdge above, NSMaxXEdge
// right, NSMinXEdge left). Before the menu opens,
// NSPopUpButtonWillPopUpNotification is posted with the button (the cell's
// control view) as object and the menu's items are validated. A chosen item
// with an action of its own sends that action with the item as sender;
// otherwise the button sends its action. Dismissing the menu sends nothing.
// A pop-up with the keyboard focus opens on Space, Return and the arrows.
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSMenu.h"

inline constexpr NSStringConstant NSPopUpButtonWillPopUpNotification{"NSPopUpButtonWillPopUpNotification"};

enum NSPopUpArrowPosition { NSPopUpNoArrow = 0, NSPopUpArrowAtCenter = 1, NSPopUpArrowAtBottom = 2 };

class NSPopUpButtonCell : public NSButtonCell {
    KR_DECLARE_CLASS(NSPopUpButtonCell, NSButtonCell)
public:
    NSPopUpButtonCell();
    NSPopUpButtonCell(const Ref<NSString> &title, bool pullsDown);  // initTextCell:pullsDown:

    NSMenu *menu() const { return mMenu.get(); }
    void setMenu(const Ref<NSMenu> &menu);
    bool pullsDown() const { return mPullsDown; }
    void setPullsDown(bool flag);
    bool autoenablesItems() const { return mMenu->autoenablesItems(); }
    void setAutoenablesItems(bool flag) { mMenu->setAutoenablesItems(flag); }
    NSRectEdge preferredEdge() const { return mPreferredEdge; }
    void setPreferredEdge(NSRectEdge edge) { mPreferredEdge = edge; }
    // Whether the button shows the selected item's title (pop-up) or the
    // first item's (pull-down); NO shows the cell's own title.
    bool usesItemFromMenu() const { return mUsesItemFromMenu; }
    void setUsesItemFromMenu(bool flag) { mUsesItemFromMenu = flag; changed(); }
    bool altersStateOfSelectedItem() const { return mAltersState; }
    void setAltersStateOfSelectedItem(bool flag);
    NSPopUpArrowPosition arrowPosition() const { return mArrowPosition; }
    void setArrowPosition(NSPopUpArrowPosition position) { mArrowPosition = position; changed(); }

    // -- Items --
    void addItemWithTitle(const Ref<NSString> &title);
    void addItemsWithTitles(const Ref<NSArray> &titles);
    void insertItemWithTitle(const Ref<NSString> &title, NSInteger index);
    void removeItemWithTitle(const Ref<NSString> &title);
    void removeItemAtIndex(NSInteger index);
    void removeAllItems();
    NSInteger numberOfItems() const { return mMenu->numberOfItems(); }
    Ref<NSArray> itemArray() const { return mMenu->itemArray(); }
    NSMenuItem *itemAtIndex(NSInteger index) const { return mMenu->itemAtIndex(index); }
    NSMenuItem *itemWithTitle(const Ref<NSString> &title) const { return mMenu->itemWithTitle(title); }
    NSMenuItem *lastItem() const { return itemAtIndex(numberOfItems() - 1); }
    Ref<NSString> itemTitleAtIndex(NSInteger index) const;
    Ref<NSArray> itemTitles() const;
    NSInteger indexOfItem(const NSMenuItem *item) const { return mMenu->indexOfItem(item); }
    NSInteger indexOfItemWithTag(NSInteger tag) const { return mMenu->indexOfItemWithTag(tag); }
    NSInteger indexOfItemWithTitle(const Ref<NSString> &title) const { return mMenu->indexOfItemWithTitle(title); }
    NSInteger indexOfItemWithRepresentedObject(const id &object) const;

    // -- Selection --
    NSMenuItem *selectedItem() const { return mSelected.get(); }
    NSInteger indexOfSelectedItem() const { return indexOfItem(selectedItem()); }
    Ref<NSString> titleOfSelectedItem() const;
    void selectItem(NSMenuItem *item);
    void selectItemAtIndex(NSInteger index) { selectItem(itemAtIndex(index)); }
    void selectItemWithTitle(const Ref<NSString> &title) { selectItem(itemWithTitle(title)); }
    bool selectItemWithTag(NSInteger tag);
    void synchronizeTitleAndSelectedItem();

    // The title shown (see usesItemFromMenu); setTitle on a pop-up selects
    // the item of that title (added when missing), on a pull-down retitles
    // the first item.
    Ref<NSString> title() const override;
    void setTitle(const Ref<NSString> &title) override;
    // The value is the index of the selected item.
    id objectValue() const override;
    void setObjectValue(const id &value) override;

    // Opens the menu over or beside the cell's frame in the view and tracks
    // it; `event` is the mouse-down that opened it (nil from the keyboard).
    // YES when an item was chosen (and its action sent).
    bool popUpInFrame(NSRect frame, NSView *view, NSEvent *event);
    bool trackMouse(NSEvent *event, NSRect cellFrame, NSView *controlView, bool untilMouseUp) override;

    NSSize cellSize() const override;
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    // Named hook: draws the arrows of the button in their part of the frame.
    virtual void drawArrowsWithFrame(NSRect frame, NSView *view);
    id copyWithZone(void *zone) const override;

private:
    NSPoint menuTopLeft(NSRect frame, NSView *view, CGFloat menuWidth) const;
    void sendChosen(NSMenuItem *item);
    bool showsOwnImage() const;
    Ref<NSMenu> mMenu;
    KRWeak<NSMenuItem> mSelected;
    bool mPullsDown = false;
    bool mUsesItemFromMenu = true;
    bool mAltersState = true;
    NSRectEdge mPreferredEdge = NSMaxYEdge;
    NSPopUpArrowPosition mArrowPosition = NSPopUpArrowAtCenter;
};

class NSPopUpButton : public NSButton {
    KR_DECLARE_CLASS(NSPopUpButton, NSButton)
public:
    NSPopUpButton() = default;
    explicit NSPopUpButton(NSRect frame) : NSButton(frame) {}
    NSPopUpButton(NSRect frame, bool pullsDown);  // initWithFrame:pullsDown:
    Ref<NSCell> makeCell() const override;
    NSPopUpButtonCell *popUpCell() const;

    NSMenu *menu() const { return popUpCell()->menu(); }
    void setMenu(const Ref<NSMenu> &menu) { popUpCell()->setMenu(menu); }
    bool pullsDown() const { return popUpCell()->pullsDown(); }
    void setPullsDown(bool flag) { popUpCell()->setPullsDown(flag); }
    bool autoenablesItems() const { return popUpCell()->autoenablesItems(); }
    void setAutoenablesItems(bool flag) { popUpCell()->setAutoenablesItems(flag); }
    NSRectEdge preferredEdge() const { return popUpCell()->preferredEdge(); }
    void setPreferredEdge(NSRectEdge edge) { popUpCell()->setPreferredEdge(edge); }

    void addItemWithTitle(const Ref<NSString> &title) { popUpCell()->addItemWithTitle(title); }
    void addItemsWithTitles(const Ref<NSArray> &titles) { popUpCell()->addItemsWithTitles(titles); }
    void insertItemWithTitle(const Ref<NSString> &title, NSInteger i) { popUpCell()->insertItemWithTitle(title, i); }
    void removeItemWithTitle(const Ref<NSString> &title) { popUpCell()->removeItemWithTitle(title); }
    void removeItemAtIndex(NSInteger index) { popUpCell()->removeItemAtIndex(index); }
    void removeAllItems() { popUpCell()->removeAllItems(); }
    NSInteger numberOfItems() const { return popUpCell()->numberOfItems(); }
    Ref<NSArray> itemArray() const { return popUpCell()->itemArray(); }
    NSMenuItem *itemAtIndex(NSInteger index) const { return popUpCell()->itemAtIndex(index); }
    NSMenuItem *itemWithTitle(const Ref<NSString> &title) const { return popUpCell()->itemWithTitle(title); }
    NSMenuItem *lastItem() const { return popUpCell()->lastItem(); }
    Ref<NSString> itemTitleAtIndex(NSInteger index) const { return popUpCell()->itemTitleAtIndex(index); }
    Ref<NSArray> itemTitles() const { return popUpCell()->itemTitles(); }
    NSInteger indexOfItem(const NSMenuItem *item) const { return popUpCell()->indexOfItem(item); }
    NSInteger indexOfItemWithTag(NSInteger tag) const { return popUpCell()->indexOfItemWithTag(tag); }
    NSInteger indexOfItemWithTitle(const Ref<NSString> &t) const { return popUpCell()->indexOfItemWithTitle(t); }
    NSInteger indexOfItemWithRepresentedObject(const id &o) const { return popUpCell()->indexOfItemWithRepresentedObject(o); }
    NSMenuItem *selectedItem() const { return popUpCell()->selectedItem(); }
    NSInteger indexOfSelectedItem() const { return popUpCell()->indexOfSelectedItem(); }
    Ref<NSString> titleOfSelectedItem() const { return popUpCell()->titleOfSelectedItem(); }
    void selectItem(NSMenuItem *item) { popUpCell()->selectItem(item); }
    void selectItemAtIndex(NSInteger index) { popUpCell()->selectItemAtIndex(index); }
    void selectItemWithTitle(const Ref<NSString> &title) { popUpCell()->selectItemWithTitle(title); }
    bool selectItemWithTag(NSInteger tag) { return popUpCell()->selectItemWithTag(tag); }
    void synchronizeTitleAndSelectedItem() { popUpCell()->synchronizeTitleAndSelectedItem(); }

    void mouseDown(NSEvent *event) override;
    // Opens the menu from the keyboard (no action when dismissed).
    void performClick(const id &sender) override;
    void keyDown(NSEvent *event) override;
    bool performKeyEquivalent(NSEvent *event) override { return false; }
    bool showsFocusRing() const override { return true; }
    void drawRect(NSRect dirtyRect) override;

private:
    // initWithFrame:pullsDown: is applied when the cell (a subclass's) is first
    // asked for through the button, not from the constructor.
    mutable bool mPendingPullsDown = false;
};
