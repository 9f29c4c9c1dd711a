// PopupSearchField: the library window's search control. One control over a
// drawn centre-and-right-cap background holds a kind pop-up button (left), a
// text field, a star rating control and a cancel button (right). The user
// chooses a kind (text, date, keyword, rating), then types, clicks stars or
// picks keywords or days in a floating picker; every change replaces the
// field's search kind and search object and sends the field's action, the
// field as sender, to its target. The cancel button resets the field to an
// empty text search and sends the cancel action.
//
// Search objects per kind: text, location, person: the string or nil; date
// kinds: an NSIndexSet of day indexes (the whole day of a PhotoDate plus
// kSearchDayIndexOffset) or nil; keyword kinds: an NSDictionary keyword
// string → NSNumber BOOL (YES include, NO exclude) or nil; rating: an
// NSNumber of stars (never 0) or nil.
//
// TextFieldWithDisabledClickForwarding: the field's text field; while it is
// disabled (the keyword and date kinds show their text in it) its clicks go
// to the search field, which opens the matching picker.
#pragma once

#include "ui/controls/StarRatingControl.h"

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSImage.h"

enum PopupSearchKind {
    PopupSearchKindNone = 0,
    PopupSearchKindAll = 1,
    PopupSearchKindDate = 2,
    PopupSearchKindDateAnyYear = 3,
    PopupSearchKindKeywordAny = 4,
    PopupSearchKindKeywordAll = 5,
    PopupSearchKindRating = 6,
    PopupSearchKindLocation = 7,
    PopupSearchKindPerson = 8,
};

// Day index = floor(PhotoDate) + this (2^30 - 1), so days before 2000 stay
// non-negative.
inline constexpr NSUInteger kSearchDayIndexOffset = 1073741823;

class TextFieldWithDisabledClickForwarding : public NSTextField {
    KR_DECLARE_CLASS(TextFieldWithDisabledClickForwarding, NSTextField)
public:
    explicit TextFieldWithDisabledClickForwarding(NSRect frame) : NSTextField(frame) {}
    void mouseDown(NSEvent *event) override;
};

class PopupSearchField : public NSControl, public NSTextFieldDelegate {
    KR_DECLARE_CLASS(PopupSearchField, NSControl)
public:
    // initWithFrame: (search limit 0.5). The sub-controls come from the
    // layout (KRBuildPopupSearchField).
    explicit PopupSearchField(NSRect frame);
    ~PopupSearchField() override;
    void awakeFromNib() override { _initialize(); }
    void _initialize() {}

    int searchKind() const { return mSearchKind; }
    id searchObject() const { return mSearchObject; }
    float searchLimit() const { return mSearchLimit; }
    NSObject *target() const { return mTarget.get(); }
    void setTarget(NSObject *target) { mTarget = target; }
    SEL action() const override { return mAction; }
    void setAction(SEL action) { mAction = action; }
    SEL cancelAction() const { return mCancelAction; }
    void setCancelAction(SEL action) { mCancelAction = action; }
    bool isEnabled() const { return mEnabled; }
    // Passes a change to the text field, the rating control and the cancel
    // button (the pop-up button checks the flag itself).
    void setEnabled(bool flag) override;
    Ref<NSString> stringValue() const;
    void setStringValue(const Ref<NSString> &value);
    // Hides the person picker and resets to an empty search (location stays
    // location, any other kind becomes text); sends nothing.
    void cancelSearch();
    // Text and person kinds: the text field takes the focus, insertion point
    // at the end.
    void makeActive();
    bool acceptsFirstResponder() const override { return true; }
    bool isOpaque() const override { return false; }
    void drawRect(NSRect dirtyRect) override;

    // -- Wiring of the sub-controls --
    void _popupPressed(const id &sender);
    void _cancelPressed(const id &sender);
    void _ratingChanged(const id &sender);
    void controlTextDidChange(NSNotification *notification) override;

    // -- Kinds --
    // The heart of the field: kind (1..8, others change nothing), object,
    // and the editor's selection ({NSNotFound, 0}: none).
    void _setSearchKind(int kind, const id &object, NSRange selectedRange);
    void _setSearchObject(const id &object) { mSearchObject = object; }
    void _configureCancel();
    Ref<NSMenu> _popupMenu() const;
    static NSInteger _popupMenuItemIndexForSearchKind(int kind);
    static Ref<NSString> kindName(int kind);
    static Ref<NSImage> _imageForSearchKind(int kind);
    void _searchKindMenuItemSelected(const id &sender);
    void _scheduleTextDelayTimer();
    void _cancelTextDelayTimer();
    void _sendDelayedTextCallback();
    bool hasPendingTextAction() const { return mTextDelayTimer.get() != nullptr; }
    // The user's short date format without its year, worked out once.
    static Ref<NSString> _shortDayMonthFormat();
    bool isShowingCancel() const { return mShowingCancel; }

    // -- Pickers --
    void mouseDown(NSEvent *event) override;
    // The text field's bounds in screen coordinates, inset by 3.
    NSRect pickerAnchorRect() const;
    void _showKeywordPicker();
    void _showDatePicker();
    void _showPeoplePicker(NSArray *completions);
    void _showLocationPicker();
    void _keywordPickerItemSelected(const id &sender);
    void _datePickerItemSelected(const id &sender);
    void _peoplePickerItemSelected(const id &sender);

    // -- Outlets (set by the layout) --
    NSButton *mPopupButton = nullptr;
    NSTextField *mTextField = nullptr;
    StarRatingControl *mRatingControl = nullptr;
    NSButton *mCancelButton = nullptr;
    Ref<NSImage> mLeftCapImage;
    Ref<NSImage> mRightCapImage;
    Ref<NSImage> mCenterImage;
    Ref<NSImage> mStopImage;

private:
    void sendSearchAction() { sendAction(mAction, mTarget.get()); }
    bool canShowPickers() const { return !isHidden() && window(); }
    // The display text of the object for the kind, and whether the object is
    // of the class the kind expects.
    bool displayText(int kind, const id &object, Ref<NSString> &text) const;
    void configureSubcontrols(int kind, const id &object, NSRange selection);
    void showText(const Ref<NSString> &text);
    void clearDisplay();
    void setFieldString(const Ref<NSString> &text);
    Ref<NSArray> personCompletions(const id &object, NSRange selection) const;

    bool mShowingCancel = false;
    int mSearchKind = PopupSearchKindNone;
    id mSearchObject;
    float mSearchLimit = 0.5f;
    Ref<NSTimer> mTextDelayTimer;
    SEL mAction;
    SEL mCancelAction;
    KRWeak<NSObject> mTarget;
    bool mEnabled = true;
};

// -- The field's texts --
// Keywords in case-insensitive order joined by the localized "or" (kind 4)
// or "and" word; the favourite shows as the check mark, an excluded keyword
// through the localized "not" format.
Ref<NSString> KRSearchKeywordText(NSDictionary *keywords, int kind, const Ref<NSString> &favourite);
// Runs of three or more consecutive day indexes as ranges, other days single,
// joined by the localized separator; each date in the format.
Ref<NSString> KRSearchDateText(NSIndexSet *days, const Ref<NSString> &format);
// A strftime-like date format without its year: year first "%Y-%m-%d" →
// "%m-%d"; year last "%m/%d/%y" → "%m/%d"; other orders and formats without
// year, month or day unchanged.
Ref<NSString> KRShortDayMonthFormat(const Ref<NSString> &format);
// The user's short date format (the user default NSShortDateFormatString;
// "%m/%d/%y" when it has none).
Ref<NSString> KRUserShortDateFormat();

// The layout of the field: the kind pop-up button (left), the text field, the
// rating control and the cancel button over the cap art, wired to the field;
// awakeFromNib sent. The field starts enabled, kind 0, cancel hidden.
Ref<PopupSearchField> KRBuildPopupSearchField(NSRect frame);
