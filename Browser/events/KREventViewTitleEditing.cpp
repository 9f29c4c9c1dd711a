// Renaming an event in place: a borderless field over the cell's title,
// Tab and Shift-Tab (or Command-] and Command-[) to the next or previous
// event, Return to commit, Escape to cancel; every rename with its undo.
#include "Browser/KREventView.h"

#include "Browser/KRInlineEditorTextField.h"
#include "Browser/grid/PhotoViewer.h"
#include "Utils/StringUtil.h"
#include "model/KRLibraryStore.h"
#include "model/KRRoll.h"
#include "ui/controls/ArchiveControllerHost.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

namespace {

constexpr int32_t kLocationField = 2;
constexpr NSUInteger kSheetTitleLength = 40;

// Hands the editor's messages to the grid, while the grid lives.
class TitleEditorDelegate : public NSObject, public NSTextFieldDelegate {
public:
    explicit TitleEditorDelegate(KREventView *grid) : mGrid(grid) {}
    bool controlTextViewDoCommandBySelector(NSControl *control, const id &, SEL command) override {
        Ref<KREventView> grid = mGrid.strong();
        return grid && grid->control(control, nullptr, command);
    }
    void controlTextDidChange(NSNotification *notification) override {
        if (Ref<KREventView> grid = mGrid.strong()) grid->controlTextDidChange(notification);
    }

private:
    KRWeak<KREventView> mGrid;
};

// The undo record of a rename: the event, its name as stored (NSNull for
// none; an event showing its default name gets that back, not the date
// text it showed) and the window's state.
Ref<NSArray> captionRecord(KRRoll *event) {
    Ref<NSString> stored = event->name(false, false);
    ArchiveControllerHost *host = ArchiveControllerGetHost();
    Ref<NSDictionary> state = host ? host->stateDictionary() : nullptr;
    return NSArray::arrayWithObjects(NSNumber::numberWithUnsignedLong(event->key()),
                                     stored ? id(stored) : id(NSNull::null()),
                                     state ? state : NSDictionary::dictionary());
}

}  // namespace

KR_METHODS(KREventView) {
    static const std::pair<const char *, void (KREventView::*)(const id &)> kEventCommands[] = {
        {"inlineEditorAction:", &KREventView::inlineEditorAction},
        {"openEventInSeparateWindow:", &KREventView::openEventInSeparateWindow},
        {"autoSplitSelectedEvents:", &KREventView::autoSplitSelectedEvents},
        {"splitEventAction:", &KREventView::splitEventAction},
        {"splitBasedOnSelectionAction:", &KREventView::splitBasedOnSelectionAction},
        {"mergeBasedOnSelectionAction:", &KREventView::mergeBasedOnSelectionAction},
        {"mergeEventsAction:", &KREventView::mergeEventsAction},
        {"_doMergeEventsAction:", &KREventView::_doMergeEventsAction},
        {"addFlaggedPhotosToSelectedEvent:", &KREventView::addFlaggedPhotosToSelectedEvent},
        {"addGPSTrackingData:", &KREventView::addGPSTrackingData},
        {"addGPSTrackingDataFromPhone:", &KREventView::addGPSTrackingDataFromPhone},
    };
    for (const auto &[name, member] : kEventCommands) cls.addMethod(name, member);
    KREventView::addSharedCommandMethods(cls);
}

Ref<NSString> KREventView::inlineCaptionFromText(const Ref<NSString> &text) {
    return PhotoViewer::inlineTitleFromText(text);
}

Ref<NSString> KREventView::_truncatedTitleForSheet(const Ref<NSString> &title) {
    if (!title || title->length() <= kSheetTitleLength) return title ? title : ""_ns;
    NSRange character = title->rangeOfComposedCharacterSequenceAtIndex(kSheetTitleLength);
    const NSUInteger cut = character.location < kSheetTitleLength ? character.location : kSheetTitleLength;
    return NSString::stringWithFormat("%@..."_ns, title->substringToIndex(cut).get());
}

Ref<NSString> KREventView::inlineTitleForCell(DayRange *cell, int32_t field, bool *untitled) {
    *untitled = true;
    Ref<KRLibraryStore> db = _db.strong();
    if (!cell || !db) return ""_ns;
    db->beginTransaction();
    KRRoll *event = db->rollForKey(cell->key);
    Ref<NSString> text;
    bool unnamed = true;
    if (event && field == kLocationField) text = locationForDay(cell, false, &unnamed);
    else if (event && !event->hasDefaultName()) text = event->displayName(true, false);
    db->endTransaction();
    if (!text || text->length() == 0 || (field == kLocationField && unnamed)) return ""_ns;
    *untitled = false;
    return text;
}

// The editor stands where the title is drawn.
NSRect KREventView::inlineEditorFrame(int32_t index) const {
    return placardRectForPhotoRect(_photoRectFromCellRect(cellRectForIndex(index)));
}

// The title's font, two and a half points smaller.
Ref<NSFont> KREventView::inlineEditorFont() const {
    auto *font = _centerTextAttributes ? kr_cast<NSFont>(_centerTextAttributes->objectForKey(NSFontAttributeName).get())
                                       : nullptr;
    return font ? NSFont::fontWithName(font->fontName(), font->pointSize() - 2.5) : NSFont::systemFontOfSize(13 - 2.5);
}

void KREventView::updateInlineCaptionEditor(int32_t index, int32_t field) {
    DayRange *target = cellAtIndex(index);
    const uint32_t key = target ? target->key : 0;
    if (_inlineEditor && !_inlineEditUpdateLock) {
        _inlineEditUpdateLock = true;
        Ref<KREventView> keep(this);
        Ref<NSTextField> editor = _inlineEditor;
        NSWindow *w = window();
        if (w && dynamic_cast<NSTextView *>(w->firstResponder())) w->makeFirstResponder(this);
        inlineEditorAction(self());
        editor->removeFromSuperview();
        _inlineEditor = nullptr;
        _inlineDayIndex = -1;
        _inlineEventKey = 0;
        _inlineEditUpdateLock = false;
        if (w) w->makeFirstResponder(this);
    }
    _currentInlineField = field;
    if (index == -1 || _inlineEditor) return;
    auto found = _rollKeyIndexMap.find(key);
    DayRange *cell = target && found != _rollKeyIndexMap.end() ? cellAtIndex(found->second) : nullptr;
    if (!cell) return;
    _inlineDayIndex = cell->index;
    _inlineEventKey = cell->key;
    bool untitled = true;
    Ref<NSString> text = inlineTitleForCell(cell, field, &untitled);
    auto editor = makeRef<KRInlineEditorTextField>(inlineEditorFrame(cell->index));
    editor->setBordered(false);
    editor->setBezeled(false);
    editor->setEditable(true);
    editor->setAlignment(NSTextAlignment(2));
    addSubview(editor);
    if (!_inlineEditorDelegate) _inlineEditorDelegate = makeRef<TitleEditorDelegate>(this);
    editor->setDelegate(_inlineEditorDelegate.get());
    editor->setTarget(this);
    editor->setAction(SEL("inlineEditorAction:"));
    editor->setFont(inlineEditorFont());
    editor->setStringValue(text);
    _inlineEditor = editor;
    if (NSWindow *w = window()) w->makeFirstResponder(editor.get());
    selectCell(cell, true, false);
    scrollRectToVisible(NSInsetRect(editor->frame(), -4, -4));
}

void KREventView::inlineEditorAction(const id &sender) {
    Ref<NSTextField> editor = _inlineEditor;
    if (!editor) return;
    const bool fromEditor = sender.get() == static_cast<NSObject *>(editor.get());
    DayRange *cell = cellAtIndex(_inlineDayIndex);
    Ref<KRLibraryStore> db = _db.strong();
    // The cell went to another event meanwhile: nothing is written.
    const bool current = cell && db && cell->key == _inlineEventKey;
    if (current) {
        Ref<NSString> text = inlineCaptionFromText(editor->displayedString());
        bool untitled = true;
        Ref<NSString> old = inlineTitleForCell(cell, _currentInlineField, &untitled);
        if (!text->isEqualToString(old)) {
            db->beginWriteTransaction();
            if (KRRoll *event = db->rollForKey(_inlineEventKey)) {
                if (NSUndoManager *undo = eventUndoManager()) {
                    Ref<NSArray> record = captionRecord(event);
                    KRWeak<KREventView> weak(this);
                    undo->registerUndo(this, [weak, record] {
                        if (Ref<KREventView> g = weak.strong()) g->undoRedoInlineCaptionEdit(record);
                    });
                    undo->setActionName(StringUtil::localizedString("CommandChangeEventCaption"_ns));
                }
                Ref<NSString> place = event->placeName(false, nullptr);
                if (_currentInlineField != kLocationField && !(place && text->isEqualToString(place)))
                    event->setName(text);
            }
            db->endTransaction();
        }
    }
    if (_inlineEditUpdateLock) return;  // a close is under way
    if (!fromEditor) {
        if (NSWindow *w = window()) w->makeFirstResponder(editor.get());
        return;
    }
    updateInlineCaptionEditor(-1, _currentInlineField);
    if (NSWindow *w = window()) w->makeFirstResponder(this);
}

void KREventView::undoRedoInlineCaptionEdit(const Ref<NSArray> &payload) {
    Ref<KRLibraryStore> db = _db.strong();
    if (!payload || payload->count() < 3 || !db) return;
    auto *key = dynamic_cast<NSNumber *>(payload->objectAtIndex(0).get());
    Ref<NSString> name = kr_cast<NSString>(payload->objectAtIndex(1));  // nil: the default name
    Ref<NSDictionary> state = kr_cast<NSDictionary>(payload->objectAtIndex(2));
    db->beginWriteTransaction();
    KRRoll *event = key ? db->rollForKey(uint32_t(key->unsignedLongValue())) : nullptr;
    if (!event) {
        db->endTransaction();
        return;
    }
    if (ArchiveControllerHost *controller = ArchiveControllerGetHost(); controller && state && state->count() > 0)
        controller->resetState(state);
    if (NSUndoManager *undo = eventUndoManager()) {
        Ref<NSArray> again = captionRecord(event);
        KRWeak<KREventView> weak(this);
        undo->registerUndo(this, [weak, again] {
            if (Ref<KREventView> g = weak.strong()) g->undoRedoInlineCaptionEdit(again);
        });
        undo->setActionName(StringUtil::localizedString("CommandChangeEventCaption"_ns));
    }
    event->setName(name);
    db->endTransaction();
    if (DayRange *cell = dayForRollWithKey(event->key())) setNeedsDisplayInRect(cellRectForIndex(cell->index));
}

bool KREventView::control(NSControl *control, NSTextView *, SEL command) {
    if (!_inlineEditor || control != static_cast<NSControl *>(_inlineEditor.get())) return false;
    Ref<KREventView> keep(this);
    if (command == SEL("insertTab:") || command == SEL("nextRecord:")) {
        updateInlineCaptionEditor(nextPrevInlineTarget(true), _currentInlineField);
        return true;
    }
    if (command == SEL("insertBacktab:") || command == SEL("previousRecord:")) {
        updateInlineCaptionEditor(nextPrevInlineTarget(false), _currentInlineField);
        return true;
    }
    if (command == SEL("cancelOperation:")) {
        bool untitled = true;
        _inlineEditor->setStringValue(inlineTitleForCell(cellAtIndex(_inlineDayIndex), _currentInlineField, &untitled));
        updateInlineCaptionEditor(-1, _currentInlineField);
        return true;
    }
    if (command == SEL("insertNewline:") || command == SEL("insertNewlineIgnoringFieldEditor:")) {
        updateInlineCaptionEditor(-1, _currentInlineField);
        return true;
    }
    return false;
}

void KREventView::controlTextDidChange(NSNotification *notification) {
    if (_inlineEditor && notification && notification->object().get() == static_cast<NSObject *>(_inlineEditor.get()))
        scrollRectToVisible(NSInsetRect(_inlineEditor->frame(), -4, -4));
}

int32_t KREventView::nextPrevInlineTarget(bool next) const {
    const int64_t target = int64_t(_inlineDayIndex) + (next ? 1 : -1);
    return target >= 0 && target < cellCount() ? int32_t(target) : -1;
}

// Event titles are never completed.
void KREventView::complete(const id &) { NSLog("Inside complete:"); }

Ref<NSArray> KREventView::completionsForPartialWordRange(NSRange, NSInteger *) {
    NSLog("Inside completionsForPartialWordRange:");
    return nullptr;
}

void KREventView::insertCompletion(const Ref<NSString> &, NSRange, NSInteger, bool) { NSLog("Inside insertCompletion:"); }

NSRange KREventView::rangeForUserCompletion() {
    NSLog("Inside rangeForUserCompletion");
    return NSMakeRange(0, 0);
}
