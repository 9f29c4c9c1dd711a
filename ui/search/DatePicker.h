// DatePicker: the floating calendar of the search field's date kinds: a
// calendar in a floating picker window, with a
// button that switches the calendar between its month and year views and two
// buttons that page to the previous and next month. The calendar marks the
// days on which the photos now shown were taken and sends its action, itself
// as sender, to the search field's target on every selection change. One
// shared picker lives for the process.
#pragma once

#include "ui/search/FloatingPickerWindow.h"
#include "ui/search/SearchHost.h"

#include "Album/Views/CalendarView.h"

#include "platform/AppKit/NSButton.h"

class DatePicker : public NSObject {
    KR_DECLARE_CLASS(DatePicker, NSObject)
public:
    DatePicker();

    // Shows the shared picker (made on first use) pointing at a screen
    // rectangle; the calendar reports to target and action; with
    // clearSelection its selection is cleared first.
    static DatePicker *globalDatePickerPointingAtRect(NSRect rect, NSObject *target, SEL action, bool clearSelection);
    static void hideGlobalDatePicker();
    // Hides and lets go of the shared picker; the next showing makes a new
    // one (for tests, which start each case with a new application).
    static void discardGlobalDatePicker();
    // The shared picker, nil before its first showing.
    static DatePicker *globalDatePicker();

    FloatingPickerWindow *window() const { return mWindow.get(); }
    CalendarView *calendarView() const { return mCalendarView; }
    CalendarView *calendar() const { return mCalendarView; }
    NSButton *monthDayToggle() const { return mMonthDayToggle; }
    NSButton *previousMonthButton() const { return mPreviousMonth; }
    NSButton *nextMonthButton() const { return mNextMonth; }

private:
    NSButton *addButton(NSRect frame, SEL action, const char *imageName, const char *pressedName);
    void markVisiblePhotoDays();

    Ref<FloatingPickerWindow> mWindow;
    CalendarView *mCalendarView = nullptr;  // owned by the content view
    NSButton *mMonthDayToggle = nullptr;  // owned by the content view
    NSButton *mPreviousMonth = nullptr;
    NSButton *mNextMonth = nullptr;
    SEL mAction;
    KRWeak<NSObject> mTarget;
};
