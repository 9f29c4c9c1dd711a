// The search field's traffic with its floating pickers: where a picker
// points, how a click in the field's disabled text opens the keyword or date
// picker, and how a choice in a picker becomes the field's new search.
#include "ui/search/PopupSearchField.h"

#include "ui/search/DatePicker.h"
#include "ui/search/KeywordPicker.h"
#include "ui/search/SearchHost.h"

#include "Album/KeywordMgr.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"

#include <cmath>

namespace {
constexpr NSRange kNoSelection = {NSNotFound, 0};
// The anchor is the text field's bounds inset by this much.
constexpr CGFloat kAnchorInset = 3;

bool isKeywordKind(int kind) { return kind == PopupSearchKindKeywordAny || kind == PopupSearchKindKeywordAll; }
bool isDateKind(int kind) { return kind == PopupSearchKindDate || kind == PopupSearchKindDateAnyYear; }
}  // namespace

NSRect PopupSearchField::pickerAnchorRect() const {
    if (!mTextField || !window()) return NSZeroRect;
    NSRect r = NSInsetRect(mTextField->convertRectToView(mTextField->bounds(), nullptr), kAnchorInset, kAnchorInset);
    r.origin = window()->convertBaseToScreen(r.origin);
    return r;
}

void PopupSearchField::mouseDown(NSEvent *event) {
    if (!mEnabled || !mTextField) return;
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    if (!mouse(p, mTextField->frame())) return;
    if (isKeywordKind(mSearchKind)) _showKeywordPicker();
    else if (isDateKind(mSearchKind)) _showDatePicker();
}

void PopupSearchField::_showKeywordPicker() {
    Ref<NSDictionary> selected = isKeywordKind(mSearchKind) ? kr_cast<NSDictionary>(mSearchObject) : nullptr;
    KeywordPicker::globalKeywordPickerPointingAtRect(pickerAnchorRect(), this, SEL("_keywordPickerItemSelected:"),
                                                     selected);
}

void PopupSearchField::_showDatePicker() {
    DatePicker::globalDatePickerPointingAtRect(pickerAnchorRect(), this, SEL("_datePickerItemSelected:"),
                                               !mSearchObject);
}

void PopupSearchField::_showPeoplePicker(NSArray *completions) {
    SearchHost::shared().showPeoplePicker(pickerAnchorRect(), this, SEL("_peoplePickerItemSelected:"), completions);
}

void PopupSearchField::_showLocationPicker() {
    SearchHost &host = SearchHost::shared();
    if (host.locationPickerIsVisible()) return;
    host.showLocationPicker(pickerAnchorRect(), mTarget.get(), mAction, mTarget.get(), SEL("cancelFiltering:"));
}

void PopupSearchField::_keywordPickerItemSelected(const id &sender) {
    auto *button = kr_cast<KeywordPickerButton>(sender.get());
    KeywordMgr *keywords = SearchHost::shared().keywordMgr();
    Ref<Keyword> keyword = button && keywords ? keywords->keywordWithKey(Key(button->tag())) : nullptr;
    Ref<NSString> name = keyword ? keyword->stringValue() : nullptr;
    // A keyword deleted since the picker was built leaves the search as it is.
    if (!name) return;
    Ref<PopupSearchField> keep(this);
    auto *current = isKeywordKind(mSearchKind) ? kr_cast<NSDictionary>(mSearchObject.get()) : nullptr;
    Ref<NSMutableDictionary> d = current ? current->mutableCopy() : NSMutableDictionary::dictionary();
    const unsigned long flags = button->modifiersFromLastClick();
    const bool shift = flags & NSShiftKeyMask, option = flags & NSAlternateKeyMask;
    if (d->objectForKey(name)) d->removeObjectForKey(name);
    else d->setObject(NSNumber::numberWithBool(!option), name);
    _setSearchKind(shift ? PopupSearchKindKeywordAny : PopupSearchKindKeywordAll, d->count() ? id(d) : id(),
                   kNoSelection);
    sendSearchAction();
}

void PopupSearchField::_datePickerItemSelected(const id &sender) {
    auto *calendar = kr_cast<CalendarView>(sender.get());
    if (!calendar) return;
    const SetOfDays *days = &calendar->selectedDays();
    Ref<PopupSearchField> keep(this);
    auto indexes = NSMutableIndexSet::indexSet();
    for (PhotoDate day : *days) {
        const double index = std::floor(day) + double(kSearchDayIndexOffset);
        // Days no index can hold are left out.
        if (std::isfinite(index) && index >= 0 && index < double(NSNotFound)) indexes->addIndex(NSUInteger(index));
    }
    _setSearchKind(calendar->clickThroughSelection() ? PopupSearchKindDateAnyYear : PopupSearchKindDate,
                   indexes->count() ? id(indexes) : id(), kNoSelection);
    sendSearchAction();
}

void PopupSearchField::_peoplePickerItemSelected(const id &sender) {
    SearchHost &host = SearchHost::shared();
    if (!host.isPeoplePicker(sender)) return;
    Ref<PopupSearchField> keep(this);
    _setSearchKind(PopupSearchKindPerson, host.selectedFaceName(sender), kNoSelection);
    sendSearchAction();
}
