// The calendar's hit-testing and its mouse selection: a press, a drag and the
// modifier keys (Command adds or removes, Shift extends, Option selects the
// same days in any year).
#include "Album/Views/CalendarView.h"

#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Graphics/NSAttributedString.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDayLimit = 72999;

PhotoDate firstOfMonth(PhotoDate d) { return PhotoDateFirstDayOfMonth(std::floor(d)); }
PhotoDate lastOfMonth(PhotoDate d) { return PhotoDateLastDayOfMonth(std::floor(d)); }
PhotoDate firstOfNextMonth(PhotoDate d) { return lastOfMonth(d) + 1; }
PhotoDate lastOfPreviousMonth(PhotoDate d) { return firstOfMonth(d) - 1; }

bool finitePoint(NSPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// What one press keeps until the button is released.
struct CalendarView::Press {
    SetOfDays base;
    PhotoDate anchor = kCalendarNoDate;
    CalendarPart anchorPart = kCalendarNothing;
    bool removing = false;
    bool hasLast = false;
    CalendarPart lastPart = kCalendarNothing;
    PhotoDate lastDate = kCalendarNoDate;
};

// ---- Hit-testing

void CalendarView::findPoint(NSPoint point, CalendarPart *part, PhotoDate *date) {
    *part = kCalendarNothing;
    *date = kCalendarNoDate;
    const NSRect b = bounds();
    if (!finitePoint(point) || !(b.size.width > 0) || !(b.size.height > 0) || !std::isfinite(b.size.height) ||
        !(mCellWidth > 0))
        return;
    int32_t y = mYear, m = mMonth;
    for (int32_t i = 0; i < mMonthsToShow; ++i) {
        const float below = mShowDays ? pointInMonth(m, y, b, point, part, date) : pointInYear(y, b, point, part, date);
        if (below <= 0) return;
        point.y += below;
        if (mShowDays) {
            if (++m > 12) m = 1, ++y;
        } else {
            ++y;
        }
    }
}

float CalendarView::pointInMonth(int32_t month, int32_t year, NSRect rect, NSPoint p, CalendarPart *part,
                                 PhotoDate *date) {
    const float x = float(rect.origin.x), top = float(rect.origin.y + rect.size.height);
    const PhotoDate first = PhotoDateFromYearMonthDay(year, month, 1);
    const int32_t days = DaysInMonth(year, month);
    const float titleW =
        float(NSAttributedString::attributedStringWithString(CalendarInfoMonthYearString(month, year, nullptr),
                                                             mTitleTextAttrs)
                  ->size()
                  .width);
    const float titleMid = x + mCellLeft + (7 * mCellWidth + mWeekTabWidth) / 2;
    if (NSPointInRect(p, NSMakeRect(titleMid - titleW / 2, top - mMonthTextHeight, titleW, mMonthTextHeight))) {
        *part = kCalendarMonth, *date = first;
        return 0;
    }
    float baseline = top - mMonthTextHeight - mWeekTextHeight - mWeekTextExtraHeight - (mCellAscent + mCellLeading);
    // The header band reaches down to the first row.
    if (p.y >= baseline - mCellDescent + rowPitch()) {
        *part = kCalendarBefore, *date = first;
        return 0;
    }
    const float gridLeft = x + mCellLeft + mWeekTabWidth;
    int32_t column = columnOf(first);
    for (int32_t d = 0; d < days; baseline -= rowPitch()) {
        const int32_t rowFirst = d, firstColumn = column;
        const int32_t rowDays = std::min(7 - column, days - d);
        d += rowDays, column = 0;
        const float bottom = baseline - mCellDescent;
        if (!(p.y >= bottom && p.y < bottom + rowPitch())) continue;
        const float left = gridLeft + firstColumn * mCellWidth, right = left + rowDays * mCellWidth;
        if (p.x < left) {
            const bool tab = mWeekTabWidth > 0 && p.x >= x + mCellLeft && p.x < x + mCellLeft + mWeekTabWidth;
            *part = tab ? kCalendarWeekTab : kCalendarBefore, *date = first + rowFirst;
        } else if (p.x >= right) {
            *part = kCalendarAfter, *date = first + rowFirst + rowDays - 1;
        } else {
            *part = kCalendarDay, *date = first + rowFirst + std::min(int32_t((p.x - left) / mCellWidth), rowDays - 1);
        }
        return 0;
    }
    *part = kCalendarAfter, *date = first + days - 1;
    return top - (baseline + rowPitch() - mCellDescent - mMonthExtraHeight);
}

float CalendarView::pointInYear(int32_t year, NSRect rect, NSPoint p, CalendarPart *part, PhotoDate *date) {
    const float x = float(rect.origin.x), top = float(rect.origin.y + rect.size.height);
    const float titleW = float(
        NSAttributedString::attributedStringWithString(CalendarInfoYearString(year, nullptr), mTitleTextAttrs)
            ->size()
            .width);
    const float titleMid = x + mCellLeft + 3.5f * mCellWidth;
    if (NSPointInRect(p, NSMakeRect(titleMid - titleW / 2, top - mMonthModeYearTextHeight, titleW,
                                    mMonthModeYearTextHeight))) {
        *part = kCalendarYear, *date = PhotoDateFromYearMonthDay(year, 1, 1);
        return 0;
    }
    float rowTop = top - mMonthModeYearTextHeight - mMonthModeYearMonthHeightSpace;
    if (p.y >= rowTop) {
        *part = kCalendarBefore, *date = PhotoDateFromYearMonthDay(year, 1, 1);
        return 0;
    }
    const float half = 3.5f * mCellWidth, left = x + mCellLeft;
    for (int32_t row = 0; row < 6; ++row, rowTop -= rowPitch()) {
        if (!(p.y < rowTop && p.y >= rowTop - rowPitch())) continue;
        const int32_t leftMonth = row * 2 + 1;
        if (p.x <= left) {
            *part = kCalendarBefore, *date = PhotoDateFromYearMonthDay(year, leftMonth, 1);
        } else if (p.x >= left + 2 * half) {
            *part = kCalendarAfter, *date = lastOfMonth(PhotoDateFromYearMonthDay(year, leftMonth + 1, 1));
        } else {
            *part = kCalendarMonth, *date = PhotoDateFromYearMonthDay(year, leftMonth + (p.x >= left + half ? 1 : 0), 1);
        }
        return 0;
    }
    *part = kCalendarAfter, *date = PhotoDateFromYearMonthDay(year, 12, 31);
    return heightOfYear();
}

// ---- Selection helpers

bool CalendarView::wholeWeekSelected(PhotoDate date) const {
    const PhotoDate day = std::floor(date);
    const PhotoDate first = std::max(day - columnOf(day), firstOfMonth(day));
    const PhotoDate last = std::min(day + (6 - columnOf(day)), lastOfMonth(day));
    for (PhotoDate d = first; d <= last; d += 1)
        if (!isSelected(d)) return false;
    return true;
}

bool CalendarView::allSelectedInMonth(int32_t year, int32_t month) const {
    const PhotoDate first = PhotoDateFromYearMonthDay(year, month, 1);
    for (int32_t d = 0; d < DaysInMonth(year, month); ++d)
        if (!mSelectedDays.count(first + d)) return false;
    return true;
}

void CalendarView::setMonthSelected(int32_t year, int32_t month, bool flag) {
    const PhotoDate first = PhotoDateFromYearMonthDay(year, month, 1);
    for (int32_t d = 0; d < DaysInMonth(year, month); ++d) {
        if (flag) mSelectedDays.insert(first + d);
        else mSelectedDays.erase(first + d);
    }
}

void CalendarView::toggleWholeMonth(int32_t year, int32_t month, bool command) {
    year = yearWithClickThrough(year);
    setMonthSelected(year, month, !(command && allSelectedInMonth(year, month)));
}

void CalendarView::addRange(PhotoDate from, PhotoDate to, bool remove) {
    from = std::max(std::floor(from), -kDayLimit);
    to = std::min(std::floor(to), kDayLimit);
    for (PhotoDate d = from; d <= to; d += 1) {
        const PhotoDate key = dateWithClickThrough(d);
        if (remove) mSelectedDays.erase(key);
        else mSelectedDays.insert(key);
    }
}

// ---- The mouse

void CalendarView::mouseDown(NSEvent *event) {
    if (!event) return;
    const unsigned long flags = event->modifierFlags();
    const bool option = flags & NSAlternateKeyMask, shift = flags & NSShiftKeyMask, command = flags & NSCommandKeyMask;
    if (option != mClickThroughSelection) {
        mClickThroughSelection = option;
        mSelectedDays.clear();
    }
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    Ref<CalendarView> keep(this);
    Press press;
    if (shift && !mSelectedDays.empty()) {
        CalendarPart part;
        PhotoDate date;
        findPoint(p, &part, &date);
        press.anchor = *mSelectedDays.begin();
        if (part != kCalendarNothing && dateWithClickThrough(date) < press.anchor) press.anchor = *mSelectedDays.rbegin();
        press.anchorPart = kCalendarDay;
        dragStep(p, press);
    } else {
        if (command) press.base = mSelectedDays;
        if (!handlePress(event, press)) return;
    }
    for (;;) {
        Ref<NSEvent> e = NSApplication::sharedApplication()->nextEventMatchingMask(
            NSLeftMouseDraggedMask | NSLeftMouseUpMask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
        if (!e || !window() || e->type() == NSLeftMouseUp) break;
        if (e->type() != NSLeftMouseDragged) {
            NSBeep();
            break;
        }
        const NSPoint q = convertPoint(e->locationInWindow(), nullptr);
        if (NSPointInRect(q, bounds())) dragStep(q, press);
    }
}

// The press itself: answers whether the drag goes on.
bool CalendarView::handlePress(NSEvent *event, Press &press) {
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    const bool command = event->modifierFlags() & NSCommandKeyMask;
    const NSInteger clicks = event->clickCount();
    CalendarPart part;
    PhotoDate date;
    findPoint(p, &part, &date);
    int32_t y = 0, m = 0;
    if (part != kCalendarNothing) PhotoDateGetYearMonthDay(date, &y, &m, nullptr);
    if (!mShowDays && part == kCalendarMonth && clicks == 2 && !command) {
        setShowDays(true);
        mYear = y, mMonth = m;
        scrollIntoView(date, false, false);
        selectionChanged();
        return false;
    }
    if (mShowDays && !command && ((part == kCalendarMonth && clicks == 2) || (part == kCalendarDay && clicks == 4))) {
        setShowDays(false);
        scrollIntoView(date, false, false);
        return false;
    }
    bool handled = true;
    if (mShowDays && (part == kCalendarMonth || (part == kCalendarDay && clicks == 3 && !command))) {
        mSelectedDays = press.base;
        toggleWholeMonth(y, m, command);
    } else if (!mShowDays && part == kCalendarYear) {
        mSelectedDays = press.base;
        for (int32_t month = 1; month <= 12; ++month) toggleWholeMonth(y, month, command);
    } else if (mShowDays && part == kCalendarDay && clicks == 2 && !command) {
        mSelectedDays.clear();
        addRange(date - columnOf(date), date - columnOf(date) + 6, false);
    } else if (part == kCalendarNothing) {
        mSelectedDays = press.base;
    } else {
        handled = false;
    }
    if (handled) {
        display();
        selectionChanged();
        return false;
    }
    press.anchor = date;
    press.anchorPart = part;
    press.removing = command && isSelected(date);
    dragStep(p, press);
    return true;
}

void CalendarView::monthModeRange(const Press &press, CalendarPart part, PhotoDate date, PhotoDate *from,
                                  PhotoDate *to) const {
    const CalendarPart ap = press.anchorPart == kCalendarMonth ? kCalendarBefore : press.anchorPart;
    const CalendarPart cp = part == kCalendarMonth ? kCalendarBefore : part;
    if (date < press.anchor) {
        *from = date + (cp == kCalendarAfter ? 1 : 0);
        if (cp == kCalendarWeekTab) *from = std::max(date - columnOf(date), firstOfMonth(date));
        *to = press.anchor - (ap == kCalendarBefore ? 1 : 0);
    } else {
        *from = press.anchor + (ap == kCalendarAfter ? 1 : 0);
        *to = date - (cp == kCalendarBefore ? 1 : 0);
        if (cp == kCalendarWeekTab) *to = std::min(date + (6 - columnOf(date)), lastOfMonth(date));
    }
}

void CalendarView::yearModeRange(const Press &press, CalendarPart part, PhotoDate date, PhotoDate *from,
                                 PhotoDate *to) const {
    const CalendarPart ap = press.anchorPart == kCalendarYear ? kCalendarBefore : press.anchorPart;
    const CalendarPart cp = part == kCalendarYear ? kCalendarBefore : part;
    const bool forward = press.anchor <= date;
    const PhotoDate start = forward ? press.anchor : date, end = forward ? date : press.anchor;
    const CalendarPart startPart = forward ? ap : cp, endPart = forward ? cp : ap;
    *from = startPart == kCalendarAfter ? firstOfNextMonth(start) : firstOfMonth(start);
    *to = endPart == kCalendarBefore ? lastOfPreviousMonth(end) : lastOfMonth(end);
    int32_t y, m;
    PhotoDateGetYearMonthDay(*to, &y, &m, nullptr);
    if (mClickThroughSelection && m == 2 && DaysInMonth(y, 2) == 28) {
        *from = PhotoDateMonthDayKey(*from);
        *to = PhotoDateMonthDayKey(*to) + 1;
    }
}

void CalendarView::dragStep(NSPoint point, Press &press) {
    CalendarPart part;
    PhotoDate date;
    findPoint(point, &part, &date);
    if (part == kCalendarNothing || (press.hasLast && part == press.lastPart && date == press.lastDate)) return;
    press.hasLast = true, press.lastPart = part, press.lastDate = date;
    mSelectedDays = press.base;
    PhotoDate from, to;
    if (mShowDays) monthModeRange(press, part, date, &from, &to);
    else yearModeRange(press, part, date, &from, &to);
    addRange(from, to, press.removing);
    selectionChanged();
    display();
}
