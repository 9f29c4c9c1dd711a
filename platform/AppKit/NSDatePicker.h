// NSDatePickerCell and NSDatePicker: a date shown as text with a stepper.
//
// The date is an NSDate; it is shown in the picker's time zone (nil: the
// default zone) as fields of the elements chosen (year, month and day; hour,
// minute and, with seconds, second), "yyyy-mm-dd hh:mm:ss". One field is
// selected: a click on it selects it, Left and Right (and Tab) move the
// selection, Up and Down or a press on the stepper's upper or lower half step
// it by one in calendar arithmetic (months clamp to the month's last day).
// The date stays within the minimum and maximum dates, and within the years
// 1 to 9999; a non-number date is refused. Only a user's change
// sends the action; setDateValue sends nothing. Without drawsBackground the
// text field's background is not filled; a disabled picker takes no input.
#pragma once

#include "platform/AppKit/NSControl.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Graphics/NSColor.h"

#include <vector>

enum NSDatePickerStyle : NSUInteger {
    NSTextFieldAndStepperDatePickerStyle = 0,
    NSClockAndCalendarDatePickerStyle = 1,
    NSTextFieldDatePickerStyle = 2,
};

enum : NSUInteger {
    NSHourMinuteDatePickerElementFlag = 0x000c,
    NSHourMinuteSecondDatePickerElementFlag = 0x000e,
    NSTimeZoneDatePickerElementFlag = 0x0010,
    NSYearMonthDatePickerElementFlag = 0x00c0,
    NSYearMonthDayDatePickerElementFlag = 0x00e0,
    NSEraDatePickerElementFlag = 0x0100,
};

// The fields a picker shows, in order.
enum class KRDateField { Year, Month, Day, Hour, Minute, Second };

class NSDatePickerCell : public NSActionCell {
    KR_DECLARE_CLASS(NSDatePickerCell, NSActionCell)
public:
    NSDatePickerCell();

    Ref<NSDate> dateValue() const { return mDate; }
    // Nil keeps the date; a date outside the range is held at its end.
    void setDateValue(const Ref<NSDate> &date);
    Ref<NSDate> minDate() const { return mMinDate; }
    void setMinDate(const Ref<NSDate> &date);
    Ref<NSDate> maxDate() const { return mMaxDate; }
    void setMaxDate(const Ref<NSDate> &date);
    Ref<NSTimeZone> timeZone() const { return mTimeZone; }
    void setTimeZone(const Ref<NSTimeZone> &zone);
    NSDatePickerStyle datePickerStyle() const { return mStyle; }
    void setDatePickerStyle(NSDatePickerStyle style) { mStyle = style; changed(); }
    NSUInteger datePickerElements() const { return mElements; }
    void setDatePickerElements(NSUInteger elements);
    bool drawsBackground() const { return mDrawsBackground; }
    void setDrawsBackground(bool flag) { mDrawsBackground = flag; changed(); }
    Ref<NSColor> backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const Ref<NSColor> &color) { mBackgroundColor = color; changed(); }

    id objectValue() const override { return mDate; }
    void setObjectValue(const id &value) override;

    // The fields shown and the one selected.
    const std::vector<KRDateField> &fields() const { return mFields; }
    size_t selectedField() const { return mSelected; }
    void selectField(size_t index);
    // The date in the picker's zone, its text, and where field i lies in it.
    Ref<NSCalendarDate> calendarDate() const;
    Ref<NSString> text() const;
    // Steps the selected field by n (calendar arithmetic, held in range).
    void stepSelectedField(NSInteger n);

    NSSize cellSize() const override { return NSMakeSize(160, 22); }
    void drawWithFrame(NSRect frame, NSView *view) override;
    id copyWithZone(void *zone) const override;

    // The text and stepper parts of a frame.
    NSRect textRect(NSRect frame) const;
    NSRect stepperRect(NSRect frame) const;
    // The field under a point of the text part, or -1.
    int fieldAtPoint(NSPoint point, NSRect frame) const;

private:
    Ref<NSDate> clamped(const Ref<NSDate> &date) const;
    Ref<NSDate> mDate, mMinDate, mMaxDate;
    Ref<NSTimeZone> mTimeZone;
    NSDatePickerStyle mStyle = NSTextFieldAndStepperDatePickerStyle;
    NSUInteger mElements = NSYearMonthDayDatePickerElementFlag | NSHourMinuteSecondDatePickerElementFlag;
    bool mDrawsBackground = true;
    Ref<NSColor> mBackgroundColor;
    std::vector<KRDateField> mFields;
    size_t mSelected = 0;
};

class NSDatePicker : public NSControl {
    KR_DECLARE_CLASS(NSDatePicker, NSControl)
public:
    NSDatePicker() = default;
    explicit NSDatePicker(NSRect frame) : NSControl(frame) {}
    Ref<NSCell> makeCell() const override;
    NSDatePickerCell *datePickerCell() const;

    Ref<NSDate> dateValue() const { return datePickerCell()->dateValue(); }
    void setDateValue(const Ref<NSDate> &date);
    Ref<NSDate> minDate() const { return datePickerCell()->minDate(); }
    void setMinDate(const Ref<NSDate> &date) { datePickerCell()->setMinDate(date); }
    Ref<NSDate> maxDate() const { return datePickerCell()->maxDate(); }
    void setMaxDate(const Ref<NSDate> &date) { datePickerCell()->setMaxDate(date); }
    Ref<NSTimeZone> timeZone() const { return datePickerCell()->timeZone(); }
    void setTimeZone(const Ref<NSTimeZone> &zone);
    NSDatePickerStyle datePickerStyle() const { return datePickerCell()->datePickerStyle(); }
    void setDatePickerStyle(NSDatePickerStyle style) { datePickerCell()->setDatePickerStyle(style); }
    NSUInteger datePickerElements() const { return datePickerCell()->datePickerElements(); }
    void setDatePickerElements(NSUInteger elements);
    bool drawsBackground() const { return datePickerCell()->drawsBackground(); }
    void setDrawsBackground(bool flag);
    Ref<NSColor> backgroundColor() const { return datePickerCell()->backgroundColor(); }
    void setBackgroundColor(const Ref<NSColor> &color) { datePickerCell()->setBackgroundColor(color); }

    void mouseDown(NSEvent *event) override;
    // Up and Down step the selected field, Left, Right and Tab move it.
    void keyDown(NSEvent *event) override;
    bool acceptsFirstResponder() const override { return isEnabled(); }
    bool showsFocusRing() const override { return true; }

private:
    void userStep(NSInteger n);
};
