// KRCompletionMenu: a modal name editor with a completion list. Over a
// rectangle of a caller's view it opens a borderless window of its own with
// a one-line field, a clear button and, once the user types, the rows its
// delegate completes the text with; it runs its own event loop until the
// user commits (Return, Tab, Shift-Tab, a row click, a click outside in the
// defining-faces style), cancels (Escape, a click outside in the naming
// style, `cancel`, `setBail`) or the application is deactivated.
//
// The menu holds itself while it is shown, and refuses to open inside a
// menu that is open already. Main thread only.
#pragma once

#include "FaceDetection/FacePeopleModel.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"

class KRCompletionMenu;
class NSButton;
class NSCell;
class NSScrollView;

class KRCompletionMenuDelegate {
public:
    virtual ~KRCompletionMenuDelegate() = default;
    virtual float completionMenuHeightForItem(KRCompletionMenu *menu, const id &item, NSInteger index) = 0;
    virtual NSCell *completionMenuCellForItem(KRCompletionMenu *menu, const id &item, NSInteger index) = 0;
    virtual void completionMenuWillDisplayCell(KRCompletionMenu *menu, NSCell *cell, const id &item,
                                               NSInteger index) = 0;
    virtual Ref<NSArray> completionMenuCompletionsForString(KRCompletionMenu *menu, const Ref<NSString> &text) = 0;
    virtual void completionMenuStoreValue(KRCompletionMenu *menu) = 0;
};

class KRCompletionMenuWindow : public NSWindow {
    KR_DECLARE_CLASS(KRCompletionMenuWindow, NSWindow)
public:
    using NSWindow::NSWindow;
    bool canBecomeKeyWindow() const override { return true; }
};

// The menu window's content: the background art of the menu's look and,
// in the naming look, the name button at the right of the field.
class KRCompletionMenuContentView : public NSView {
    KR_DECLARE_CLASS(KRCompletionMenuContentView, NSView)
public:
    using NSView::NSView;
    int menuStyle() const { return _menuStyle; }
    void setMenuStyle(int style) { _menuStyle = style; }
    KRCompletionMenu *menu() const { return _menu; }
    void setMenu(KRCompletionMenu *menu) { _menu = menu; }
    bool hiliteButton() const { return _hiliteButton; }
    // Where a click presses the name button, from the view's bounds.
    static NSRect nameButtonRect(NSRect bounds);

    void drawRect(NSRect dirtyRect) override;
    void definingFaces_drawRect(NSRect dirtyRect);
    void namingFaces_drawRect(NSRect dirtyRect);
    void mouseDown(NSEvent *event) override;

private:
    int _menuStyle = 0;
    KRCompletionMenu *_menu = nullptr;  // the menu owns the window holding the view
    bool _hiliteButton = false;
};

// The completion list: rows as tall as the delegate answers, the chosen
// row on the menu look's selection art, Escape cancelling the menu.
class KRCompletionMenuTableView : public NSTableView {
    KR_DECLARE_CLASS(KRCompletionMenuTableView, NSTableView)
public:
    using NSTableView::NSTableView;
    KRCompletionMenu *completionMenu() const { return _menu; }
    void setCompletionMenu(KRCompletionMenu *menu) { _menu = menu; }
    bool acceptsFirstMouse(NSEvent *) override { return true; }
    void keyDown(NSEvent *event) override;
    // The list's background is clear: the menu's art shows through.
    void drawBackgroundInClipRect(NSRect) override {}
    void highlightSelectionInClipRect(NSRect clipRect) override;
    NSRect rectOfRow(NSInteger row) const override;
    NSInteger rowAtPoint(NSPoint point) const override;

protected:
    double rowsHeight() const override;

private:
    CGFloat heightOfRow(NSInteger row) const;
    KRCompletionMenu *_menu = nullptr;
};

// The list's one column: each row's cell is the delegate's for the row's
// item, the column's own text cell when it has none.
class KRCompletionMenuTableColumn : public NSTableColumn {
    KR_DECLARE_CLASS(KRCompletionMenuTableColumn, NSTableColumn)
public:
    using NSTableColumn::NSTableColumn;
    KRCompletionMenu *completionMenu() const { return _menu; }
    void setCompletionMenu(KRCompletionMenu *menu) { _menu = menu; }
    NSCell *dataCellForRow(NSInteger row) override;

private:
    KRCompletionMenu *_menu = nullptr;
};

class KRCompletionMenu : public NSObject,
                         public NSWindowDelegate,
                         public NSTextFieldDelegate,
                         public NSTableViewDataSource,
                         public NSTableViewDelegate {
    KR_DECLARE_CLASS(KRCompletionMenu, NSObject)
public:
    KRCompletionMenu();
    ~KRCompletionMenu() override;

    // The window frame over an anchor (screen coordinates): style 0 the
    // anchor grown by 8 and 10 taller, 2 lower; style 1 grown by 12, 61, 10
    // and 0; both widened to the menu width and kept inside the visible
    // frame's right edge; other styles the zero rectangle.
    static NSRect windowFrameForAnchor(NSRect anchor, int style, float menuWidth, NSRect visibleFrame);
    // How far the window grows downward for a number of listed rows.
    static float growthForRows(int rows, int style, float cellHeight);

    // -- Configuration
    void setDelegate(KRCompletionMenuDelegate *delegate) { _delegate = delegate; }
    KRCompletionMenuDelegate *delegate() const { return _delegate; }
    Ref<NSString> stringValue() const { return _stringValue; }
    void setStringValue(const Ref<NSString> &s) { _stringValue = s; }
    Ref<NSString> originalStringValue() const { return _originalStringValue; }
    void setOriginalStringValue(const Ref<NSString> &s) { _originalStringValue = s; }
    Ref<NSString> placeholderStringValue() const { return _placeholderStringValue; }
    void setPlaceholderStringValue(const Ref<NSString> &s) { _placeholderStringValue = s; }
    Ref<NSString> rootString() const { return _rootString; }
    void setRootString(const Ref<NSString> &s) { _rootString = s; }
    Ref<NSString> originalCaseRootString() const { return _originalCaseRootString; }
    void setOriginalCaseRootString(const Ref<NSString> &s) { _originalCaseRootString = s; }
    id context() const { return _context; }
    void setContext(const id &context) { _context = context; }
    Ref<NSFont> editorFont() const { return _editorFont; }
    void setEditorFont(const Ref<NSFont> &font) { _editorFont = font; }
    NSTextAlignment editorAlignment() const { return _editorAlignment; }
    void setEditorAlignment(NSTextAlignment alignment) { _editorAlignment = alignment; }
    float menuWidth() const { return _menuWidth; }
    void setMenuWidth(float width) { _menuWidth = width; }
    float cellHeight() const { return _cellHeight; }
    void setCellHeight(float height) { _cellHeight = height; }
    int rowsToShow() const { return _rowsToShow; }
    void setRowsToShow(int rows) { _rowsToShow = rows; }
    int menuStyle() const { return _menuStyle; }
    void setMenuStyle(int style) { _menuStyle = style; }
    NSArray *completions() const { return _completions.get(); }
    void setCompletions(const Ref<NSArray> &items) { _completions = items; }
    id objectValue() const { return _objectValue; }
    void setObjectValue(const id &value) { _objectValue = value; }
    NSInteger completionIndex() const { return _completionIndex; }
    void setCompletionIndex(NSInteger index) { _completionIndex = index; }
    bool defeatSuggest() const { return _defeatSuggest; }
    void setDefeatSuggest(bool flag) { _defeatSuggest = flag; }
    bool shouldMoveToNext() const { return _shouldMoveToNext; }
    void setShouldMoveToNext(bool flag) { _shouldMoveToNext = flag; }
    bool shouldMoveToPrevious() const { return _shouldMoveToPrevious; }
    void setShouldMoveToPrevious(bool flag) { _shouldMoveToPrevious = flag; }
    bool bail() const { return _bail; }
    // YES ends the loop after the event being handled; an open menu's loop
    // is woken to end at once, before any event already queued.
    void setBail(bool flag);

    // -- Running
    // Opens the window over the rectangle of the view, runs the loop, closes
    // it. Nothing happens inside another open menu.
    void showOverRect(NSRect rect, NSView *view);
    static bool isMenuOpen();
    void cancel();
    void cancelButtonAction(const id &sender);
    void editorAction(const id &sender);
    void selectNextItem();
    void selectPreviousItem();
    void storeCurrentCompletionForIndex(NSInteger index);
    void refreshCompletionSet();
    void resizeWindowForCurrentCompletionSet();
    void keyDown(NSEvent *event);
    void mouseMoved(NSEvent *) {}

    NSWindow *menuWindow() const { return _menuWindow.get(); }
    NSTextField *editField() const { return _editField.get(); }
    NSScrollView *scrollView() const { return _scrollView.get(); }
    KRCompletionMenuTableView *cellTable() const { return _cellTable.get(); }
    // The window's field editor for the edit field while shown.
    NSTextView *editor() const { return _editor; }
    NSButton *cancelButton() const { return _cancelButton.get(); }

    // -- The field's and the table's messages
    void controlTextDidChange(NSNotification *notification) override;
    bool controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) override;
    // The row's item; null past the list.
    PersonCompletionItem *itemAt(NSInteger index) const;
    NSInteger numberOfRowsInTableView(NSTableView *) override;
    id tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row) override;
    void tableViewWillDisplayCell(NSTableView *, NSCell *cell, NSTableColumn *, NSInteger row) override;
    void tableViewSelectionDidChange(NSNotification *notification) override;
    // The delegate's height for the row's item; the cell height without one.
    CGFloat tableViewHeightOfRow(NSTableView *tableView, NSInteger row);
    Ref<NSString> tableViewToolTipForCell(NSTableView *, NSCell *, NSRect *, NSTableColumn *, NSInteger row,
                                          NSPoint) override;

private:
    void openWindow(NSRect rect, NSView *view);
    void runLoop();
    void closeWindow();
    void makeEditField(NSView *content, NSRect frame);
    void makeCancelButton(NSView *content, NSRect frame);
    void makeList(NSView *content, NSRect frame);
    void takeFieldEditor();
    void showCompletedText();
    void keepTypedText();
    void leave(bool next, bool previous);
    void singleCompletionWithOption();
    void wakeLoop(bool first);

    Ref<KRCompletionMenuWindow> _menuWindow;
    Ref<NSScrollView> _scrollView;
    Ref<KRCompletionMenuTableView> _cellTable;
    Ref<NSTextField> _editField;
    Ref<NSButton> _cancelButton;
    NSTextView *_editor = nullptr;  // the window's, while shown
    bool _endMenu = false;
    NSRect _originalWindowFrame = NSZeroRect;
    int _menuStyle = 0;
    Ref<NSArray> _completions;
    Ref<NSString> _originalStringValue, _stringValue, _placeholderStringValue, _rootString, _originalCaseRootString;
    id _objectValue, _context;
    NSInteger _completionIndex = -1;
    bool _shouldMoveToNext = false, _shouldMoveToPrevious = false;
    KRCompletionMenuDelegate *_delegate = nullptr;
    float _menuWidth = 200, _cellHeight = 32;
    int _rowsToShow = 5;
    NSTextAlignment _editorAlignment = NSTextAlignment(0);
    Ref<NSFont> _editorFont;
    bool _bail = false, _defeatSuggest = false;
};
