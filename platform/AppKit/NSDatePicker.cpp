#include "platform/AppKit/NSDatePicker.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSStepper.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSDatePickerCell, NSActionCell)
KR_DEFINE_CLASS(NSDatePicker, NSControl)

namespace {

constexpr CGFloat kStepperWidth = 15;
// The calendar's reach: years 1 to 9999 (seconds since 2001-01-01).
constexpr NSTimeInterval kEarliest = -63113904000.0, kLatest = 252423993599.0;

// Each field's place in "yyyy-mm-dd hh:mm:ss": first character and length.
struct FieldSpan {
    KRDateField field;
    size_t start, length;
};
const FieldSpan kSpans[] = {{KRDateField::Year, 0, 4},  {KRDateField::Month, 5, 2},   {KRDateField::Day, 8, 2},
                            {KRDateField::Hour, 11, 2}, {KRDateField::Minute, 14, 2}, {KRDateField::Second, 17, 2}};

const FieldSpan &spanOf(KRDateField f) { return kSpans[static_cast<size_t>(f)]; }

}  // namespace

NSDatePickerCell::NSDatePickerCell() {
    mDate = NSDate::date();
    mBackgroundColor = NSColor::whiteColor();
    setDatePickerElements(mElements);
}

void NSDatePickerCell::setDatePickerElements(NSUInteger elements) {
    mElements = elements;
    mFields.clear();
    if ((elements & NSYearMonthDatePickerElementFlag) == NSYearMonthDatePickerElementFlag)
        mFields.insert(mFields.end(), {KRDateField::Year, KRDateField::Month});
    if ((elements & NSYearMonthDayDatePickerElementFlag) == NSYearMonthDayDatePickerElementFlag)
        mFields.push_back(KRDateField::Day);
    if ((elements & NSHourMinuteDatePickerElementFlag) == NSHourMinuteDatePickerElementFlag)
        mFields.insert(mFields.end(), {KRDateField::Hour, KRDateField::Minute});
    if ((elements & NSHourMinuteSecondDatePickerElementFlag) == NSHourMinuteSecondDatePickerElementFlag)
        mFields.push_back(KRDateField::Second);
    mSelected = 0;
    changed();
}

Ref<NSDate> NSDatePickerCell::clamped(const Ref<NSDate> &date) const {
    if (!date || !std::isfinite(date->timeIntervalSinceReferenceDate())) return mDate;
    const NSTimeInterval t = date->timeIntervalSinceReferenceDate();
    if (t < kEarliest || t > kLatest)
        return NSDate::dateWithTimeIntervalSinceReferenceDate(t < kEarliest ? kEarliest : kLatest);
    if (mMinDate && date->compare(mMinDate) == NSOrderedAscending) return mMinDate;
    if (mMaxDate && date->compare(mMaxDate) == NSOrderedDescending) return mMaxDate;
    return date;
}

void NSDatePickerCell::setDateValue(const Ref<NSDate> &date) {
    mDate = clamped(date);
    changed();
}

void NSDatePickerCell::setObjectValue(const id &value) { setDateValue(kr_cast<NSDate>(value)); }

void NSDatePickerCell::setMinDate(const Ref<NSDate> &date) {
    mMinDate = date;
    setDateValue(mDate);
}

void NSDatePickerCell::setMaxDate(const Ref<NSDate> &date) {
    mMaxDate = date;
    setDateValue(mDate);
}

void NSDatePickerCell::setTimeZone(const Ref<NSTimeZone> &zone) {
    mTimeZone = zone;
    changed();
}

void NSDatePickerCell::selectField(size_t index) {
    if (index < mFields.size()) mSelected = index;
    changed();
}

Ref<NSCalendarDate> NSDatePickerCell::calendarDate() const {
    return NSCalendarDate::dateWithDate(mDate, nullptr, mTimeZone ? mTimeZone : NSTimeZone::defaultTimeZone());
}

Ref<NSString> NSDatePickerCell::text() const {
    Ref<NSCalendarDate> d = calendarDate();
    if (!d) return ""_ns;
    return NSString::stringWithFormat("%04ld-%02ld-%02ld %02ld:%02ld:%02ld", long(d->yearOfCommonEra()),
                                      long(d->monthOfYear()), long(d->dayOfMonth()), long(d->hourOfDay()),
                                      long(d->minuteOfHour()), long(d->secondOfMinute()));
}

void NSDatePickerCell::stepSelectedField(NSInteger n) {
    if (mSelected >= mFields.size()) return;
    Ref<NSCalendarDate> d = calendarDate();
    if (!d) return;
    NSInteger by[6] = {0, 0, 0, 0, 0, 0};
    by[static_cast<size_t>(mFields[mSelected])] = n;
    setDateValue(d->dateByAddingYears(by[0], by[1], by[2], by[3], by[4], by[5]));
}

NSRect NSDatePickerCell::textRect(NSRect frame) const {
    if (mStyle != NSTextFieldAndStepperDatePickerStyle) return frame;
    frame.size.width = std::max<CGFloat>(0, frame.size.width - kStepperWidth - 2);
    return frame;
}

NSRect NSDatePickerCell::stepperRect(NSRect frame) const {
    if (mStyle != NSTextFieldAndStepperDatePickerStyle) return NSZeroRect;
    return NSMakeRect(NSMaxX(frame) - kStepperWidth, frame.origin.y, kStepperWidth, frame.size.height);
}

int NSDatePickerCell::fieldAtPoint(NSPoint point, NSRect frame) const {
    const NSRect r = textRect(frame);
    if (!NSPointInRect(point, r)) return -1;
    const Ref<NSString> t = text();
    const NSSize whole = kr::look::textSize(t, font());
    if (!(whole.width > 0) || t->length() == 0) return -1;
    const CGFloat perChar = whole.width / CGFloat(t->length());
    const CGFloat x = point.x - r.origin.x - 3;
    int best = -1;
    for (size_t i = 0; i < mFields.size(); ++i) {
        const FieldSpan &s = spanOf(mFields[i]);
        if (x >= CGFloat(s.start) * perChar - perChar / 2) best = int(i);
    }
    return best < 0 && !mFields.empty() ? 0 : best;
}

void NSDatePickerCell::drawWithFrame(NSRect frame, NSView *view) {
    const bool flipped = view && view->isFlipped();
    const NSRect r = textRect(frame);
    const Ref<NSColor> text = isEnabled() ? textColor() : kr::look::disabledText();
    const Ref<NSColor> back = mDrawsBackground ? mBackgroundColor : NSColor::clearColor();
    kr::look::drawBezel(r, 2, back, kr::look::grey(0.6f));
    const Ref<NSString> t = this->text();
    // The selected field of a focused picker is marked.
    if (view && view->window() && view->window()->firstResponder() == view && mSelected < mFields.size()) {
        const NSSize whole = kr::look::textSize(t, font());
        const CGFloat perChar = t->length() ? whole.width / CGFloat(t->length()) : 0;
        const FieldSpan &s = spanOf(mFields[mSelected]);
        kr::look::accentLight()->setFill();
        NSRectFill(NSMakeRect(r.origin.x + 3 + CGFloat(s.start) * perChar, r.origin.y + 2, CGFloat(s.length) * perChar,
                              r.size.height - 4));
    }
    kr::look::drawTextLine(t, NSInsetRect(r, 3, 0), font(), text, NSLeftTextAlignment, flipped);
    if (mStyle != NSTextFieldAndStepperDatePickerStyle) return;
    auto stepper = makeRef<NSStepperCell>();
    stepper->setEnabled(isEnabled());
    stepper->drawWithFrame(stepperRect(frame), view);
}

id NSDatePickerCell::copyWithZone(void *zone) const {
    id copy = NSActionCell::copyWithZone(zone);
    if (auto *c = kr_cast<NSDatePickerCell>(copy.get())) {
        c->mDate = mDate, c->mMinDate = mMinDate, c->mMaxDate = mMaxDate, c->mTimeZone = mTimeZone;
        c->mStyle = mStyle, c->mDrawsBackground = mDrawsBackground, c->mBackgroundColor = mBackgroundColor;
        c->setDatePickerElements(mElements);
    }
    return copy;
}

Ref<NSCell> NSDatePicker::makeCell() const { return makeRef<NSDatePickerCell>(); }

NSDatePickerCell *NSDatePicker::datePickerCell() const { return kr_cast<NSDatePickerCell>(cell()); }

void NSDatePicker::setDateValue(const Ref<NSDate> &date) {
    datePickerCell()->setDateValue(date);
    setNeedsDisplay(true);
}

void NSDatePicker::setTimeZone(const Ref<NSTimeZone> &zone) {
    datePickerCell()->setTimeZone(zone);
    setNeedsDisplay(true);
}

void NSDatePicker::setDatePickerElements(NSUInteger elements) {
    datePickerCell()->setDatePickerElements(elements);
    setNeedsDisplay(true);
}

void NSDatePicker::setDrawsBackground(bool flag) {
    datePickerCell()->setDrawsBackground(flag);
    setNeedsDisplay(true);
}

void NSDatePicker::userStep(NSInteger n) {
    Ref<NSDate> before = dateValue();
    datePickerCell()->stepSelectedField(n);
    setNeedsDisplay(true);
    if (!before || dateValue()->compare(before) != NSOrderedSame) sendAction(action(), target());
}

void NSDatePicker::mouseDown(NSEvent *event) {
    if (!isEnabled() || !event) return;
    Ref<NSDatePicker> keep(this);
    if (window()) window()->makeFirstResponder(this);
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    NSDatePickerCell *c = datePickerCell();
    if (NSPointInRect(p, c->stepperRect(bounds()))) {
        userStep(NSStepperCell::partAtPoint(p, c->stepperRect(bounds()), isFlipped()));
        return;
    }
    if (int field = c->fieldAtPoint(p, bounds()); field >= 0) c->selectField(size_t(field));
    setNeedsDisplay(true);
}

void NSDatePicker::keyDown(NSEvent *event) {
    Ref<NSString> chars = event ? event->charactersIgnoringModifiers() : nullptr;
    const unichar ch = chars && chars->length() ? chars->characterAtIndex(0) : 0;
    NSDatePickerCell *c = datePickerCell();
    if (!isEnabled()) return NSControl::keyDown(event);
    if (ch == NSUpArrowFunctionKey || ch == NSDownArrowFunctionKey) return userStep(ch == NSUpArrowFunctionKey ? 1 : -1);
    const size_t n = c->fields().size();
    if (ch == NSRightArrowFunctionKey || (ch == '\t' && c->selectedField() + 1 < n)) {
        c->selectField(std::min(n ? n - 1 : 0, c->selectedField() + 1));
    } else if (ch == NSLeftArrowFunctionKey) {
        c->selectField(c->selectedField() ? c->selectedField() - 1 : 0);
    } else {
        return NSControl::keyDown(event);
    }
    setNeedsDisplay(true);
}
