#include "People/completion/KRCompletionMenu.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSImage.h"
#include "Utils/PreferenceKeys.h"
#include "ui/controls/Scrollers.h"
#include "ui/hud/drawing/StretchableImageButton.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRCompletionMenuWindow, NSWindow)
KR_DEFINE_CLASS(KRCompletionMenu, NSObject)
KR_DEFINE_CLASS(KRCompletionMenuContentView, NSView)
KR_DEFINE_CLASS(KRCompletionMenuTableView, NSTableView)
KR_DEFINE_CLASS(KRCompletionMenuTableColumn, NSTableColumn)

KR_METHODS(KRCompletionMenu) {
    cls.addMethod("editorAction:", &KRCompletionMenu::editorAction);
    cls.addMethod("cancelButtonAction:", &KRCompletionMenu::cancelButtonAction);
}

namespace {

constexpr unsigned long kModifierMask = NSShiftKeyMask | NSControlKeyMask | NSAlternateKeyMask | NSCommandKeyMask;
KRCompletionMenu *gOpenMenu = nullptr;

bool completesInline(const PersonCompletionItem *item) {
    return item && (item->itemType() == 0 || item->itemType() == 3);
}

bool empty(const Ref<NSString> &s) { return !s || s->length() == 0; }

// The field's text as shown (the field editor's while editing).
Ref<NSString> fieldText(NSTextField *field) { return field ? field->displayedString() : nullptr; }

void setFieldText(NSTextField *field, const Ref<NSString> &text) {
    if (!field) return;
    const Ref<NSString> value = text ? text : NSString::string();
    field->setStringValue(value);
    if (NSTextView *editor = field->currentEditor()) editor->setString(value);
}

}  // namespace

KRCompletionMenu::KRCompletionMenu()
    : _originalStringValue(NSString::string()), _stringValue(NSString::string()),
      _editorFont(NSFont::userFontOfSize(0)) {}

KRCompletionMenu::~KRCompletionMenu() {
    if (_menuWindow) closeWindow();
    _rootString = nullptr;
    _originalCaseRootString = nullptr;
}

bool KRCompletionMenu::isMenuOpen() { return gOpenMenu != nullptr; }

NSRect KRCompletionMenu::windowFrameForAnchor(NSRect a, int style, float menuWidth, NSRect vf) {
    if (style != 0 && style != 1) return NSZeroRect;
    NSRect f = style == 0 ? NSInsetRect(a, -8, -8)
                          : NSMakeRect(a.origin.x - 12, a.origin.y - 61, a.size.width + 22, a.size.height + 61);
    if (menuWidth > f.size.width) {
        const CGFloat d = std::ceil((f.size.width - menuWidth) / 2);
        f.origin.x += d;
        f.size.width -= 2 * d;
    }
    if (style == 0) {
        f.origin.y -= 2;
        f.size.height += 10;
    }
    const CGFloat inside = style == 0 ? 10 : 8;
    if (NSMaxX(f) > NSMaxX(vf)) f.origin.x = NSMaxX(vf) - inside - f.size.width;
    return f;
}

float KRCompletionMenu::growthForRows(int rows, int style, float cellHeight) {
    if (rows <= 0) return 0;
    if (style == 0) return float(rows) * cellHeight + 7;
    if (style == 1) return float(rows - 1) * cellHeight;
    return 0;
}

// ---- Opening and the loop

void KRCompletionMenu::showOverRect(NSRect rect, NSView *view) {
    if (gOpenMenu || !view || !view->window()) return;
    Ref<KRCompletionMenu> keep(this);
    gOpenMenu = this;
    openWindow(rect, view);
    runLoop();
    closeWindow();
    gOpenMenu = nullptr;
}

void KRCompletionMenu::openWindow(NSRect rect, NSView *view) {
    NSWindow *owner = view->window();
    Ref<NSScreen> screen = owner->screen() ? owner->screen() : NSScreen::mainScreen();
    const NSRect vf = screen ? screen->visibleFrame() : NSMakeRect(0, 0, 1e6, 1e6);
    _bail = false;
    const NSRect r = view->convertRectToView(rect, nullptr);
    const NSPoint p = owner->convertBaseToScreen(r.origin);
    const NSRect anchor = NSMakeRect(p.x, p.y + 1, r.size.width, r.size.height);
    const NSRect f = windowFrameForAnchor(anchor, _menuStyle, _menuWidth, vf);
    const bool known = _menuStyle == 0 || _menuStyle == 1;
    _menuWindow = makeRef<KRCompletionMenuWindow>(f, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    _originalWindowFrame = f;
    _menuWindow->setReleasedWhenClosed(false);
    _menuWindow->setOpaque(false);
    _menuWindow->setAlphaValue(0.999);
    _menuWindow->setHasShadow(false);
    _menuWindow->setDelegate(this);
    _menuWindow->setLevel(std::max<NSInteger>(owner->level() + 1, CGWindowLevelForKey(kCGPopUpMenuWindowLevelKey)));
    _menuWindow->setAcceptsMouseMovedEvents(true);
    auto content = makeRef<KRCompletionMenuContentView>(NSMakeRect(0, 0, f.size.width, f.size.height));
    content->setMenuStyle(_menuStyle);
    content->setMenu(this);
    content->setAutoresizesSubviews(true);
    _menuWindow->setContentView(content);
    makeEditField(content.get(), !known ? NSZeroRect
                                 : _menuStyle == 0 ? NSMakeRect(8, 10, r.size.width, r.size.height)
                                                   : NSMakeRect(16, 65, r.size.width - 61, r.size.height - 8));
    const CGFloat t = std::floor((r.size.height - (_menuStyle == 0 ? 0 : 8) - 13) / 2);
    const NSPoint clear = _menuStyle == 0 ? NSMakePoint(f.size.width - 20 - t, 10 + t)
                                          : NSMakePoint(r.size.width - 58 - t, 65 + t);
    makeCancelButton(content.get(), known ? NSMakeRect(clear.x, clear.y, 13, 13) : NSZeroRect);
    _rootString = _stringValue;
    _originalCaseRootString = _stringValue;
    makeList(content.get(), !known ? NSZeroRect
                            : _menuStyle == 0 ? NSMakeRect(-1, -f.size.height, f.size.width + 2, f.size.height)
                                              : NSMakeRect(19, 28, f.size.width - 37, _cellHeight));
    _menuWindow->makeKeyAndOrderFront(nullptr);
    _menuWindow->makeFirstResponder(_editField.get());
    takeFieldEditor();
    _shouldMoveToNext = _shouldMoveToPrevious = false;
    resizeWindowForCurrentCompletionSet();
}

void KRCompletionMenu::makeEditField(NSView *content, NSRect frame) {
    _editField = makeRef<NSTextField>(frame);
    _editField->setAutoresizingMask(NSViewMaxXMargin | NSViewMinYMargin);
    _editField->setAlignment(_editorAlignment);
    _editField->setDelegate(this);
    _editField->setTarget(this);
    _editField->setAction(SEL("editorAction:"));
    if (_editorFont) _editField->setFont(_editorFont);
    _editField->setBordered(false);
    _editField->setBezeled(false);
    _editField->setDrawsBackground(false);
    _editField->setTextColor(_menuStyle == 0 ? NSColor::whiteColor() : NSColor::blackColor());
    _editField->setStringValue(_stringValue ? _stringValue : NSString::string());
    content->addSubview(_editField);
}

void KRCompletionMenu::makeCancelButton(NSView *content, NSRect frame) {
    _cancelButton = makeRef<StretchableImageButton>(frame);
    _cancelButton->setAutoresizingMask(NSViewMinXMargin | NSViewMinYMargin);
    _cancelButton->setBordered(false);
    _cancelButton->setTitle(" "_ns);
    _cancelButton->setImage(NSImage::imageNamed("face-tag-clear-N"_ns));
    _cancelButton->setAlternateImage(NSImage::imageNamed("face-tag-clear-P"_ns));
    StretchableImageButton::adoptStretchableCell(_cancelButton.get());
    _cancelButton->setTarget(this);
    _cancelButton->setAction(SEL("cancelButtonAction:"));
    _cancelButton->setHidden(empty(_stringValue));
    content->addSubview(_cancelButton);
}

void KRCompletionMenu::makeList(NSView *content, NSRect frame) {
    _scrollView = makeRef<NSScrollView>(frame);
    _scrollView->setDrawsBackground(false);
    _scrollView->setBorderType(NSNoBorder);
    _scrollView->setHasVerticalScroller(true);
    auto scroller = makeRef<FullScreenScroller>(NSMakeRect(0, 0, 15, frame.size.height));
    scroller->setFSScrollerStyle(FullScreenScroller::kDarkStyle);
    _scrollView->setVerticalScroller(scroller);
    _scrollView->setAutohidesScrollers(true);
    _scrollView->setAutoresizingMask(NSViewMinXMargin | NSViewWidthSizable | NSViewHeightSizable | NSViewMaxYMargin);
    _cellTable = makeRef<KRCompletionMenuTableView>(NSMakeRect(0, 0, frame.size.width, frame.size.height));
    _cellTable->setCompletionMenu(this);
    _cellTable->setDataSource(this);
    _cellTable->setDelegate(this);
    _cellTable->setTarget(this);
    _cellTable->setAction(SEL("editorAction:"));
    _cellTable->setDoubleAction(SEL("editorAction:"));
    _cellTable->setRowHeight(_cellHeight);
    _cellTable->setBackgroundColor(NSColor::clearColor());
    _cellTable->setHeaderView(nullptr);
    _cellTable->setIntercellSpacing(NSZeroSize);
    _cellTable->setAutoresizingMask(NSViewMinXMargin | NSViewMaxXMargin | NSViewMinYMargin | NSViewMaxYMargin);
    auto column = makeRef<KRCompletionMenuTableColumn>(id("primary"_ns));
    column->setCompletionMenu(this);
    column->setWidth(frame.size.width);
    column->setEditable(false);
    _cellTable->addTableColumn(column);
    _scrollView->setDocumentView(_cellTable);
    _scrollView->setHidden(true);
    content->addSubview(_scrollView);
}

// The field editor comes into being with the field's first text; it takes
// the look's caret and selection colours.
void KRCompletionMenu::takeFieldEditor() {
    setFieldText(_editField.get(), "a"_ns);
    _editor = _menuWindow->fieldEditor(true, id(_editField));
    setFieldText(_editField.get(), _stringValue);
    if (!_editor) return;
    // The starting text stays selected, as the field's becoming first
    // responder left it: the first key typed replaces it.
    _editor->selectAll(nullptr);
    if (_menuStyle == 0) {
        _editor->setInsertionPointColor(NSColor::lightGrayColor());
        _editor->setSelectedTextBackgroundColor(NSColor::colorWithCalibratedRed(0.21, 0.44, 0.75, 1.0));
    } else {
        _editor->setInsertionPointColor(NSColor::blackColor());
        _editor->setSelectedTextBackgroundColor(NSColor::colorWithCalibratedRed(0.851, 0.851, 0.851, 1.0));
    }
}

void KRCompletionMenu::runLoop() {
    NSApplication *app = NSApplication::sharedApplication();
    app->updateWindows();
    _endMenu = false;
    while (!_endMenu) {
        Ref<NSEvent> event = app->nextEventMatchingMask(NSAnyEventMask, NSDate::distantFuture().get(),
                                                        NSDefaultRunLoopMode, true);
        if (!event) continue;
        bool handled = app->mainMenu() && app->mainMenu()->performKeyEquivalent(event.get());
        const NSEventType type = event->type();
        if (!handled) {
            if ((type == NSKeyDown || type == NSKeyUp) && (event->modifierFlags() & NSCommandKeyMask)) {
                app->sendEvent(event.get());
                handled = true;
            } else if (type == NSFlagsChanged) {
                app->sendEvent(event.get());
                handled = true;
            } else if (type == NSAppKitDefined && event->subtype() == NSApplicationDeactivatedEventType) {
                _endMenu = true;
                app->postEvent(event, true);
                return;
            }
        }
        if (_bail) _endMenu = true;
        if (handled) continue;
        const bool down = type == NSLeftMouseDown || type == NSRightMouseDown;
        NSWindow *target = event->window();
        if (down && target != _menuWindow.get()) {
            if (_menuStyle == 0) editorAction(nullptr);
            _endMenu = true;
            return;
        }
        if (target != _menuWindow.get()) continue;
        if (type == NSMouseMoved || type == NSMouseEntered || type == NSMouseExited)
            mouseMoved(event.get());
        else
            _menuWindow->sendEvent(event.get());
    }
}

void KRCompletionMenu::closeWindow() {
    if (!_menuWindow) return;
    _editor = nullptr;
    _menuWindow->setDelegate(nullptr);
    _editField->setDelegate(nullptr);
    _cellTable->setDataSource(nullptr);
    _cellTable->setDelegate(nullptr);
    _menuWindow->orderOut(nullptr);
    _menuWindow->close();
    _menuWindow = nullptr;
}

// A cancel or bail from a timer or another source finds the loop waiting for
// an event: an application-defined one of the menu's window wakes it to see
// the end.
void KRCompletionMenu::wakeLoop(bool first) {
    NSApplication::sharedApplication()->postEvent(
        NSEvent::otherEventWithType(NSApplicationDefined, NSZeroPoint, 0, 0, _menuWindow->windowNumber(), nullptr, 0,
                                    0, 0),
        first);
}

void KRCompletionMenu::cancel() {
    _endMenu = true;
    if (!_menuWindow) return;
    _menuWindow->orderOut(nullptr);
    wakeLoop(false);
}

void KRCompletionMenu::setBail(bool flag) {
    _bail = flag;
    if (flag && _menuWindow) wakeLoop(true);
}

void KRCompletionMenu::cancelButtonAction(const id &) {
    setFieldText(_editField.get(), NSString::string());
    if (_cancelButton) _cancelButton->setHidden(true);
}

void KRCompletionMenu::keyDown(NSEvent *event) {
    Ref<NSString> chars = event ? event->characters() : nullptr;
    if (chars && chars->length() > 0 && chars->characterAtIndex(0) == 27 && !(event->modifierFlags() & kModifierMask))
        cancel();
}

// ---- The list

PersonCompletionItem *KRCompletionMenu::itemAt(NSInteger index) const {
    if (!_completions || index < 0 || NSUInteger(index) >= _completions->count()) return nullptr;
    return kr_cast<PersonCompletionItem>(_completions->objectAtIndex(NSUInteger(index)).get());
}

void KRCompletionMenu::resizeWindowForCurrentCompletionSet() {
    if (!_menuWindow) return;
    const int count = _completions ? int(_completions->count()) : 0;
    if (count == 0) {
        _menuWindow->setFrame(_originalWindowFrame, true);
        _scrollView->setHidden(true);
        return;
    }
    const int n = std::min(count, _rowsToShow);
    const float g = growthForRows(n, _menuStyle, _cellHeight);
    NSRect f = _originalWindowFrame;
    f.origin.y -= g;
    f.size.height += g;
    _scrollView->setHidden(n == 0);
    _menuWindow->setFrame(f, true);
    const NSRect b = _menuWindow->contentView()->bounds();
    if (_menuStyle == 0)
        _scrollView->setFrame(NSMakeRect(b.origin.x + 4, b.origin.y + 8, b.size.width - 8, n * _cellHeight));
    else if (_menuStyle == 1)
        _scrollView->setFrame(NSMakeRect(b.origin.x + 19, b.origin.y + 28, b.size.width - 37, n * _cellHeight));
}

void KRCompletionMenu::refreshCompletionSet() {
    const Ref<NSString> text = fieldText(_editField.get());
    Ref<NSArray> list = NSArray::array();
    if (!empty(text) && !_defeatSuggest && _delegate)
        if (Ref<NSArray> found = _delegate->completionMenuCompletionsForString(this, text)) list = found;
    _defeatSuggest = false;
    _completions = list;
    if (_cellTable) _cellTable->reloadData();
    resizeWindowForCurrentCompletionSet();
}

void KRCompletionMenu::storeCurrentCompletionForIndex(NSInteger index) {
    if (index != -1 && !itemAt(index)) index = -1;
    if (index != -1) {
        PersonCompletionItem *item = itemAt(index);
        _stringValue = item ? item->description() : _originalStringValue;
        _objectValue = item ? id(Ref<PersonCompletionItem>(item)) : nullptr;
    } else {
        _stringValue = _originalStringValue;
        _objectValue = nullptr;
    }
    _completionIndex = index;
}

// The chosen person's whole name in the field, the part not typed selected.
void KRCompletionMenu::showCompletedText() {
    setFieldText(_editField.get(), _stringValue);
    const NSUInteger length = _stringValue ? _stringValue->length() : 0;
    if (length == 0) return;
    const NSUInteger root = _rootString ? _rootString->length() : 0;
    _editField->setSelectedRange(root > length ? NSMakeRange(length, 0) : NSMakeRange(root, length - root));
}

void KRCompletionMenu::controlTextDidChange(NSNotification *) {
    _rootString = fieldText(_editField.get());
    _cancelButton->setHidden(empty(_rootString));
    refreshCompletionSet();
    storeCurrentCompletionForIndex(-1);
    NSInteger row = _cellTable->selectedRow();
    if (row >= _cellTable->numberOfRows()) {  // a row of the list before
        _cellTable->deselectAll(nullptr);
        row = -1;
    }
    if (row < 0) {
        if (_cellTable->numberOfRows() == 0) return;
        _cellTable->selectRow(0, false);
        row = 0;
    }
    storeCurrentCompletionForIndex(row);
    if (completesInline(itemAt(row))) showCompletedText();
}

void KRCompletionMenu::tableViewSelectionDidChange(NSNotification *) {
    const NSInteger row = _cellTable ? _cellTable->selectedRow() : -1;
    if (row < 0) {
        if (_cellTable) _cellTable->deselectAll(nullptr);
        storeCurrentCompletionForIndex(-1);
        return;
    }
    storeCurrentCompletionForIndex(row);
    if (completesInline(itemAt(row))) {
        showCompletedText();
    } else {
        setFieldText(_editField.get(), _rootString);
        const NSUInteger end = _rootString ? _rootString->length() : 0;
        _editField->setSelectedRange(NSMakeRange(end, 0));
    }
}

void KRCompletionMenu::selectNextItem() {
    const NSInteger rows = _cellTable ? _cellTable->numberOfRows() : 0, selected = _cellTable ? _cellTable->selectedRow() : -1;
    if (rows == 0 || selected == rows - 1) return;
    const NSInteger next = selected < 0 ? 0 : selected + 1;
    _cellTable->selectRow(next, false);
    _cellTable->scrollRowToVisible(next);
    storeCurrentCompletionForIndex(next);
}

void KRCompletionMenu::selectPreviousItem() {
    const NSInteger rows = _cellTable ? _cellTable->numberOfRows() : 0, selected = _cellTable ? _cellTable->selectedRow() : -1;
    if (rows == 0 || selected <= 0) return;
    _cellTable->selectRow(selected - 1, false);
    _cellTable->scrollRowToVisible(selected - 1);
    storeCurrentCompletionForIndex(selected - 1);
}

// ---- Committing and leaving

void KRCompletionMenu::editorAction(const id &) {
    if (_completionIndex == -1 || completesInline(itemAt(_completionIndex))) _stringValue = fieldText(_editField.get());
    if (_menuWindow) _menuWindow->orderOut(nullptr);
    if (!_completions || _completions->count() == 0) refreshCompletionSet();
    if (_delegate) _delegate->completionMenuStoreValue(this);
    _endMenu = true;
}

void KRCompletionMenu::keepTypedText() {
    if (_completionIndex == -1) _stringValue = fieldText(_editField.get());
}

void KRCompletionMenu::singleCompletionWithOption() {
    if (PreferenceKeys::optionKeyDown() && _completions && _completions->count() == 1) storeCurrentCompletionForIndex(0);
}

void KRCompletionMenu::leave(bool next, bool previous) {
    if (_menuWindow) _menuWindow->orderOut(nullptr);
    if (!_completions || _completions->count() == 0) refreshCompletionSet();
    if (_delegate) _delegate->completionMenuStoreValue(this);
    if (next) _shouldMoveToNext = true;
    if (previous) _shouldMoveToPrevious = true;
    _endMenu = true;
}

bool KRCompletionMenu::controlTextViewDoCommandBySelector(NSControl *control, const id &, SEL command) {
    if (control != _editField.get()) return false;
    const bool tab = command == SEL("insertTab:"), backtab = command == SEL("insertBacktab:");
    const bool newline = command == SEL("insertNewline:") || command == SEL("insertNewlineIgnoringFieldEditor:");
    if (tab || backtab || newline) {
        singleCompletionWithOption();
        keepTypedText();
        leave(tab, backtab);
        return true;
    }
    if (command == SEL("nextRecord:") || command == SEL("previousRecord:")) {
        keepTypedText();
        leave(command == SEL("nextRecord:"), command == SEL("previousRecord:"));
        return true;
    }
    if (command == SEL("deleteBackward:") || command == SEL("deleteForward:")) {
        _defeatSuggest = true;
        return false;
    }
    if (command == SEL("insertTabIgnoringFieldEditor:")) return true;
    if (command == SEL("cancelOperation:")) {
        _endMenu = true;
        return true;
    }
    if (command == SEL("moveDown:")) {
        selectNextItem();
        return true;
    }
    if (command == SEL("moveUp:")) {
        selectPreviousItem();
        return true;
    }
    return false;
}

NSInteger KRCompletionMenu::numberOfRowsInTableView(NSTableView *) {
    return _completions ? NSInteger(_completions->count()) : 0;
}

id KRCompletionMenu::tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row) {
    PersonCompletionItem *item = itemAt(row);
    return item ? id(Ref<PersonCompletionItem>(item)) : nullptr;
}

void KRCompletionMenu::tableViewWillDisplayCell(NSTableView *, NSCell *cell, NSTableColumn *, NSInteger row) {
    if (_delegate && itemAt(row)) _delegate->completionMenuWillDisplayCell(this, cell, id(Ref<PersonCompletionItem>(itemAt(row))), row);
}

CGFloat KRCompletionMenu::tableViewHeightOfRow(NSTableView *, NSInteger row) {
    PersonCompletionItem *item = itemAt(row);
    if (!_delegate || !item) return _cellHeight;
    return _delegate->completionMenuHeightForItem(this, id(Ref<PersonCompletionItem>(item)), row);
}

Ref<NSString> KRCompletionMenu::tableViewToolTipForCell(NSTableView *, NSCell *, NSRect *, NSTableColumn *,
                                                        NSInteger row, NSPoint) {
    PersonCompletionItem *item = itemAt(row);
    return item ? item->description() : nullptr;
}
