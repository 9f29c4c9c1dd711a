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

class KRCompletionMenu : public NSObject,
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
    void setOriginalCaseRootString(const Ref<NSString> &s) { _originalCaseRootString = s; }
    id context() const { return _context; }
    void setContext(const id &context) { _context = context; }
    void setEditorFont(const Ref<NSFont> &font) { _editorFont = font; }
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
    void setDefeatSuggest(bool flag) { _defeatSuggest = flag; }
    bool shouldMoveToNext() const { return _shouldMoveToNext; }
    void setShouldMoveToNext(bool flag) { _shouldMoveToNext = flag; }
    bool shouldMoveToPrevious() const { return _shouldMoveToPrevious; }
    void setShouldMoveToPrevious(bool flag) { _shouldMoveToPrevious = flag; }
    void setBail(bool flag) { _bail = flag; }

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
    NSTableView *cellTable() const { return _cellTable.get(); }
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

private:
    void openWindow(NSRect rect, NSView *view);
    void runLoop();
    void closeWindow();
    void showCompletedText();
    void keepTypedText();
    void leave(bool next, bool previous);
    void singleCompletionWithOption();

    Ref<KRCompletionMenuWindow> _menuWindow;
    Ref<NSScrollView> _scrollView;
    Ref<NSTableView> _cellTable;
    Ref<NSTextField> _editField;
    Ref<NSButton> _cancelButton;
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
