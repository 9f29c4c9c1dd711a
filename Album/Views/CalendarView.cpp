// The calendar's set-up, layout, paging and drawing; hit-testing and the
// mouse are in CalendarViewMouse.cpp.
#include "Album/Views/CalendarView.h"

#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/KestroExtensions.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(CalendarView, NSControl)
KR_METHODS(CalendarView) {
    cls.addMethod("chooseToggleDays:", &CalendarView::chooseToggleDays);
    cls.addMethod("choosePrevMonth:", &CalendarView::choosePrevMonth);
    cls.addMethod("chooseNextMonth:", &CalendarView::chooseNextMonth);
    cls.addMethod("chooseCancelSelection:", &CalendarView::chooseCancelSelection);
    cls.addMethod("chooseShowToday:", &CalendarView::chooseShowToday);
    cls.addMethod("chooseShowWeekTabs:", &CalendarView::chooseShowWeekTabs);
    cls.addMethod("chooseFirstPictureMonth:", &CalendarView::chooseFirstPictureMonth);
    cls.addMethod("chooseLastPictureMonth:", &CalendarView::chooseLastPictureMonth);
    cls.addMethod("chooseFirstSelectedMonth:", &CalendarView::chooseFirstSelectedMonth);
    cls.addMethod("chooseLastSelectedMonth:", &CalendarView::chooseLastSelectedMonth);
}

namespace {

constexpr double kDayLimit = 72999;
// More pages than this never fit a screen; a huge frame stops here.
constexpr int32_t kMostPages = 120;

NSUserDefaults *defaults() { return NSUserDefaults::standardUserDefaults().get(); }

bool dayInRange(PhotoDate d) { return d >= -kDayLimit && d <= kDayLimit; }

// A colour from the table, or from its user default when that is set.
Ref<NSColor> colour(const char *key, double r, double g, double b) {
    if (Ref<NSString> s = defaults()->stringForKey(NSSTR(key)); s && s->length())
        if (Ref<NSColor> c = colorRepresentedByString(s)) return c;
    return NSColor::colorWithCalibratedRed(r, g, b, 1);
}

Ref<NSDictionary> textStyle(const std::string &font, float size, const Ref<NSColor> &c) {
    auto d = NSMutableDictionary::dictionary();
    if (Ref<NSFont> f = NSFont::fontWithName(NSSTR(font.c_str()), size)) d->setObject(f, NSFontAttributeName);
    d->setObject(c, NSForegroundColorAttributeName);
    return d;
}

float textWidth(const Ref<NSString> &s, const Ref<NSDictionary> &attrs) {
    return s ? float(NSAttributedString::attributedStringWithString(s, attrs)->size().width) : 0;
}

void yearMonthOf(PhotoDate d, int32_t *y, int32_t *m) { PhotoDateGetYearMonthDay(d, y, m, nullptr); }

// The month `by` months after year/month, normalised into 1..12.
void addMonths(int32_t *year, int32_t *month, int32_t by) {
    const int64_t index = int64_t(*year) * 12 + (*month - 1) + by;
    *year = int32_t(index >= 0 ? index / 12 : (index - 11) / 12);
    *month = int32_t(index - int64_t(*year) * 12) + 1;
}

double ease(double u) { return (1 - std::cos(M_PI * u)) / 2; }

}  // namespace

// ---- Set-up

CalendarView::CalendarView(NSRect frame) : NSControl(frame) {
    auto slot = kr_cast<NSNumber>(CalendarInfoSharedDictionary()->objectForKey("CalendarSlotForSunday"_ns));
    mWeekStartOffset = slot ? slot->intValue() : 0;
    setUpColours();
    setUpTextStyles();
    mWeekTabWidth = defaults()->boolForKey("CalendarSkipWeekTabs"_ns) ? 0 : 11;
    const float localized = StringUtil::localizedString("CalInfoWidth"_ns)->floatValue();
    mLocalizedWidth = std::max(localized > 161 ? localized : 161.0f, minWidthForLanguage());
    setRangeLimits();
    adjustToViewSize(bounds().size);
    const NSInteger start = defaults()->integerForKey("CalendarStartDate"_ns);
    const NSInteger year = start / 100, month = start % 100;
    const bool saved = year >= 1900 && year <= 2099 && month >= 1 && month <= 12;
    scrollIntoView(saved ? PhotoDateFromYearMonthDay(int32_t(year), int32_t(month), 1) : today(), false, false);
    forceShowDays(defaults()->boolForKey("CalendarStartInMonthMode"_ns));
}

CalendarView::~CalendarView() = default;

PhotoDate CalendarView::today() { return PhotoDateDay(PhotoDateNow()); }

void CalendarView::setUpColours() {
    mTitleColor = colour("CalendarAccessibilityFontColor", 1, 1, 1);
    mBlackColor = colour("CalendarAccessibilityBlackColor", 0, 0, 0);
    mCellBackgroundColor = colour("CalendarAccessibilityCellBackgroundColor", 0.35, 0.35, 0.35);
    mCellSelectedBackgroundColor = colour("CalendarAccessibilityCellSelectedBackgroundColor", 0.75, 0.75, 0.75);
    mCellSelectedBackgroundNoPhotoColor =
        colour("CalendarAccessibilityCellSelectedBackgroundNoPhotoColor", 0.75, 0.75, 0.75);
    mCellClickThroughSelectedBackgroundColor =
        colour("CalendarAccessibilityCellClickThroughSelectedBackgroundColor", 163 / 255.0, 94 / 255.0, 237 / 255.0);
    mCellClickThroughSelectedBackgroundNoPhotoColor = colour(
        "CalendarAccessibilityCellClickThroughSelectedBackgroundNoPhotoColor", 163 / 255.0, 94 / 255.0, 237 / 255.0);
    mWeekTabBackgroundColor =
        colour("CalendarAccessibilityWeekTabBackgroundColor", 178 / 255.0, 178 / 255.0, 178 / 255.0);
    mWeekTabSelectedBackgroundColor =
        colour("CalendarAccessibilityWeekTabSelectedBackgroundColor", 66 / 255.0, 135 / 255.0, 232 / 255.0);
    mWeekTabClickThroughSelectedBackgroundColor =
        colour("CalendarAccessibilityWeekTabClickThroughSelectedBackgroundColor", 135 / 255.0, 66 / 255.0, 232 / 255.0);
    mWeekTabDimpleColor = colour("CalendarAccessibilityWeekTabDimpleColor", 1, 1, 1);
    mWeekTabSelectedDimpleColor = colour("CalendarAccessibilityWeekTabSelectedDimpleColor", 1, 1, 1);
    mTextColor = colour("CalendarAccessibilityTextColor", 1, 1, 1);
    mSelectedTextColor = colour("CalendarAccessibilitySelectedTextColor", 0, 0, 0);
    mNoPhotoTextColor = colour("CalendarAccessibilityNoPhotoTextColor", 0.7, 0.7, 0.7);
    mNoPhotoSelectedTextColor = colour("CalendarAccessibilityNoPhotoSelectedTextColor", 0.2, 0.2, 0.2);
}

void CalendarView::setUpTextStyles() {
    mTitleTextAttrs = textStyle(mDayTextFont, mDayTextSize, mTitleColor);
    mTextAttrs = textStyle(mDayTextFont, mDayTextSize, mTextColor);
    mSelectedTextAttrs = textStyle(mDayTextFont, mDayTextSize, mSelectedTextColor);
    mNoPhotoTextAttrs = textStyle(mNoPhotoDayTextFont, mDayTextSize, mNoPhotoTextColor);
    mNoPhotoSelectedTextAttrs = textStyle(mNoPhotoDayTextFont, mDayTextSize, mNoPhotoSelectedTextColor);
}

float CalendarView::minWidthForLanguage() const {
    float w1 = 18, w2 = 0;
    for (int32_t d = 0; d < 7; ++d)
        w1 = std::max(w1, textWidth(CalendarInfoAbbreviatedWeekdayName(d, nullptr), mTitleTextAttrs));
    for (int32_t m = 1; m <= 12; ++m) w2 = std::max(w2, textWidth(CalendarInfoMonthName(m, nullptr), mTitleTextAttrs));
    return std::floor(std::max((w1 + 1) * 7 + 24 + mWeekTabWidth, (w2 + 1) * 2 + 24));
}

void CalendarView::setRangeLimits() {
    if (mPictureDays.empty()) {
        mMinYear = 1990, mMinMonth = 1, mMaxYear = 2012, mMaxMonth = 12;
        return;
    }
    yearMonthOf(mPictureDays.begin()->first, &mMinYear, &mMinMonth);
    yearMonthOf(mPictureDays.rbegin()->first, &mMaxYear, &mMaxMonth);
}

// ---- Layout

void CalendarView::setFrame(NSRect frame) {
    NSControl::setFrame(frame);
    adjustToViewSize(frame.size);
}

int32_t CalendarView::columnOf(PhotoDate day) const {
    return ((PhotoDateDayOfWeek(day) + mWeekStartOffset) % 7 + 7) % 7;
}

int32_t CalendarView::rowsOfMonth(int32_t month, int32_t year) const {
    const int32_t first = columnOf(PhotoDateFromYearMonthDay(year, month, 1));
    return (DaysInMonth(year, month) + first + 6) / 7;
}

float CalendarView::heightOfMonth(int32_t month, int32_t year) const {
    return mMonthTextHeight + mWeekTextHeight + mWeekTextExtraHeight + rowsOfMonth(month, year) * rowPitch() +
           mMonthExtraHeight;
}

float CalendarView::heightOfYear() const {
    return mMonthModeYearTextHeight + mMonthModeYearMonthHeightSpace + 6 * rowPitch() + mMonthModeExtraHeight;
}

float CalendarView::preferredHeightForVerticalSize(float height, int32_t *fitting) const {
    const float available = height - 4;
    int32_t count = 1, year = 2005, month = 7;
    float total = mShowDays ? heightOfMonth(month, year) - mMonthExtraHeight : heightOfYear() - mMonthModeExtraHeight;
    while (count < kMostPages) {
        addMonths(&year, &month, 1);
        const float next = mShowDays ? heightOfMonth(month, year) : heightOfYear();
        if (!(total + next <= available)) break;
        total += next;
        ++count;
    }
    if (fitting) *fitting = count;
    return total;
}

void CalendarView::adjustToViewSize(NSSize size) {
    const float t = mShowDays ? mWeekTabWidth : 0;
    mCellWidth = std::ceil((mLocalizedWidth - 24 - t) / 7) + 1;
    const float left = std::floor(float(size.width) / 2 - 7 * mCellWidth / 2 - t / 2);
    mCellLeft = std::isfinite(left) ? left : 0;
    int32_t fitting = 1;
    const float used = preferredHeightForVerticalSize(float(size.height), &fitting);
    if (mShowPartialMonths && size.height > used && fitting < kMostPages) ++fitting;
    mMonthsToShow = fitting;
}

void CalendarView::showWeekTab(bool flag) {
    if (flag == (mWeekTabWidth != 0)) return;
    mWeekTabWidth = flag ? 11 : 0;
    adjustToViewSize(bounds().size);
    setNeedsDisplay(true);
}

void CalendarView::chooseShowWeekTabs(const id &sender) {
    auto *control = kr_cast<NSControl>(sender.get());
    showWeekTab(control && control->intValue() != 0);
}

void CalendarView::setShowPartialMonths(bool flag) {
    if (flag == mShowPartialMonths) return;
    mShowPartialMonths = flag;
    adjustToViewSize(bounds().size);
    setNeedsDisplay(true);
}

// ---- Mode

void CalendarView::setShowDays(bool flag) {
    if (flag == mShowDays) return;
    forceShowDays(flag);
    defaults()->setBool(flag, "CalendarStartInMonthMode"_ns);
}

void CalendarView::forceShowDays(bool flag) {
    mShowDays = flag;
    synchYearMonthToggleButton();
    if (!flag) {
        const SetOfDays days = mSelectedDays;
        for (PhotoDate d : days) {
            int32_t y, m;
            yearMonthOf(d, &y, &m);
            setMonthSelected(y, m, true);
        }
    }
    adjustToViewSize(bounds().size);
    if (hasSelection()) chooseFirstSelectedMonth(nullptr);
    setNeedsDisplay(true);
}

void CalendarView::synchYearMonthToggleButton() {
    if (!mReturnToYearsButton) return;
    const char *side = mShowDays ? "left" : "right";
    mReturnToYearsButton->setImage(NSImage::imageNamed(NSSTR((std::string("hud-dateSwitcher_") + side + "-N").c_str())));
    mReturnToYearsButton->setAlternateImage(
        NSImage::imageNamed(NSSTR((std::string("hud-dateSwitcher_") + side + "-P").c_str())));
}

// ---- Photo days and the selection

bool CalendarView::setPictureDay(PhotoDate date) {
    const PhotoDate day = std::floor(date);
    if (!dayInRange(day)) return false;
    ++mPictureDays[day];
    return true;
}

bool CalendarView::clearPictureDays() {
    const bool had = !mPictureDays.empty();
    mPictureDays.clear();
    return had;
}

int32_t CalendarView::photoCountOfMonth(int32_t year, int32_t month) const {
    const PhotoDate first = PhotoDateFromYearMonthDay(year, month, 1);
    int64_t sum = 0;
    for (auto it = mPictureDays.lower_bound(first); it != mPictureDays.end() && it->first < first + DaysInMonth(year, month);
         ++it)
        sum += it->second;
    return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

void CalendarView::selectDate(PhotoDate date) {
    mSelectedDays.clear();
    const PhotoDate day = std::floor(date);
    if (dayInRange(day)) mSelectedDays.insert(day);
    setNeedsDisplay(true);
    selectionChanged();
}

void CalendarView::chooseCancelSelection(const id &sender) {
    if (mSelectedDays.empty()) return;
    mSelectedDays.clear();
    setNeedsDisplay(true);
    selectionChanged();
}

void CalendarView::selectionChanged() {
    sendAction(action(), target());
    if (mClearSelectionButton) mClearSelectionButton->setHidden(mSelectedDays.empty());
}

PhotoDate CalendarView::dateWithClickThrough(PhotoDate date) const {
    return mClickThroughSelection ? PhotoDateMonthDayKey(date) : date;
}

// ---- Pages

void CalendarView::saveStartDate() const { defaults()->setInteger(NSInteger(mYear) * 100 + mMonth, "CalendarStartDate"_ns); }

void CalendarView::scrollIntoView(PhotoDate date, bool animation, bool atBottom) {
    if (!(date >= -73000 && date <= 73000)) return;
    if (atBottom) {
        int32_t back = 1 - mMonthsToShow + (mShowPartialMonths && mMonthsToShow >= 2 ? 1 : 0);
        date = mShowDays ? PhotoDateAddMonths(date, back) : PhotoDateAddYears(date, back);
    }
    int32_t y, m;
    yearMonthOf(date, &y, &m);
    if (y != mYear || m != mMonth) setNeedsDisplay(true);
    mYear = y, mMonth = m;
    saveStartDate();
}

void CalendarView::showMonth(PhotoDate date, bool atEnd) {
    yearMonthOf(date, &mYear, &mMonth);
    if (atEnd) addMonths(&mYear, &mMonth, 1 - mMonthsToShow);
    setNeedsDisplay(true);
}

void CalendarView::chooseFirstPictureMonth(const id &) {
    if (!mPictureDays.empty()) showMonth(mPictureDays.begin()->first, false);
}

void CalendarView::chooseLastPictureMonth(const id &) {
    if (mPictureDays.empty()) return NSBeep();
    showMonth(mPictureDays.rbegin()->first, true);
}

void CalendarView::chooseFirstSelectedMonth(const id &) {
    if (mSelectedDays.empty()) return NSBeep();
    showMonth(*mSelectedDays.begin(), false);
}

void CalendarView::chooseLastSelectedMonth(const id &) {
    if (mSelectedDays.empty()) return NSBeep();
    showMonth(*mSelectedDays.rbegin(), true);
}

void CalendarView::advancePage(int32_t by) {
    if (mShowDays) addMonths(&mYear, &mMonth, by);
    else mYear += by, mMonth = 1;
}

void CalendarView::slide(bool forward) {
    ++mMonthsToShow;
    const double width = bounds().size.width;
    KRClock &clock = KRClock::current();
    const double start = clock.now();
    for (double t = 0; t < mAnimationDuration; t = clock.now() - start) {
        const double u = ease(t / mAnimationDuration) * width;
        mAnimationOffset = float(forward ? u : width - u);
        display();
        NSThread::sleepUntilTime(clock.now() + 1.0 / 60);
    }
    --mMonthsToShow;
    mAnimationOffset = 0;
}

void CalendarView::chooseNextMonth(const id &) {
    slide(true);
    advancePage(1);
    setNeedsDisplay(true);
    saveStartDate();
}

void CalendarView::choosePrevMonth(const id &) {
    advancePage(-1);
    slide(false);
    setNeedsDisplay(true);
    saveStartDate();
}

void CalendarView::scrollWheel(NSEvent *event) {
    if (!event || !(event->timestamp() > mLastScrollWheelEvent)) return;
    mLastScrollWheelEvent = KRClock::current().now();  // the clock of event time stamps
    if (event->deltaX() < 0) chooseNextMonth(nullptr);
    else if (event->deltaX() > 0) choosePrevMonth(nullptr);
}

void CalendarView::showReasonableRange() {
    const int64_t first = int64_t(mYear) * 12 + mMonth - 1;
    const int64_t last = mShowDays ? first + mMonthsToShow - 1 : first + 12 * int64_t(mMonthsToShow) - 1;
    if (hasSelection()) {
        int32_t y0, m0, y1, m1;
        yearMonthOf(*mSelectedDays.begin(), &y0, &m0);
        yearMonthOf(*mSelectedDays.rbegin(), &y1, &m1);
        const int64_t s0 = int64_t(y0) * 12 + m0 - 1, s1 = int64_t(y1) * 12 + m1 - 1;
        if (s1 < first || s0 > last) return scrollIntoView(*mSelectedDays.begin(), false, false);
    }
    setRangeLimits();
    int32_t y = mYear, m = mMonth;
    if (mShowDays) {
        const int64_t max = int64_t(mMaxYear) * 12 + mMaxMonth - 1, min = int64_t(mMinYear) * 12 + mMinMonth - 1;
        if (last > max) addMonths(&y, &m, int32_t(max - last));
        if (int64_t(y) * 12 + m - 1 < min) y = mMinYear, m = mMinMonth;
    } else {
        if (y + mMonthsToShow - 1 > mMaxYear) y = mMaxYear - mMonthsToShow + 1;
        y = std::max(y, mMinYear);
    }
    if (y != mYear || m != mMonth) scrollIntoView(PhotoDateFromYearMonthDay(y, m, 1), false, false);
}

// ---- Drawing

NSColor *CalendarView::_backgroundForSelected(bool selected, bool pictures) const {
    if (!selected) return mCellBackgroundColor.get();
    if (mClickThroughSelection)
        return (pictures ? mCellClickThroughSelectedBackgroundColor : mCellClickThroughSelectedBackgroundNoPhotoColor)
            .get();
    return (pictures ? mCellSelectedBackgroundColor : mCellSelectedBackgroundNoPhotoColor).get();
}

const Ref<NSDictionary> &CalendarView::_textAttrsForPictures(bool pictures, bool selected) const {
    if (pictures) return selected ? mSelectedTextAttrs : mTextAttrs;
    return selected ? mNoPhotoSelectedTextAttrs : mNoPhotoTextAttrs;
}

void CalendarView::drawText(const Ref<NSString> &text, const Ref<NSDictionary> &attrs, float midX, float y) const {
    auto *font = attrs ? kr_cast<NSFont>(attrs->objectForKey(NSFontAttributeName).get()) : nullptr;
    if (!text || !font) return;
    auto s = NSAttributedString::attributedStringWithString(text, attrs);
    s->drawAtPoint(NSMakePoint(midX - s->size().width / 2, y + font->descender()));
}

Ref<NSBezierPath> CalendarView::_pathForRectangle(NSRect rect, bool left, bool right) {
    const double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    const double r = std::floor(h / 2);
    const double x1 = left ? x + r - 1 : x;
    double w1 = left ? w - r + 1 : w;
    if (right) w1 -= r - 2;
    auto path = NSBezierPath::bezierPath();
    path->moveToPoint(NSMakePoint(x1, y));
    path->lineToPoint(NSMakePoint(x1 + w1, y));
    if (right) path->appendBezierPathWithArcWithCenter(NSMakePoint(x1 + w1, y + r), r, 270, 90);
    else path->lineToPoint(NSMakePoint(x1 + w1, y + h));
    path->lineToPoint(NSMakePoint(x1, y + h));
    if (left) path->appendBezierPathWithArcWithCenter(NSMakePoint(x1, y + r), r, 90, 270);
    path->closePath();
    return path;
}

void CalendarView::fillRounded(NSRect rect, bool left, bool right, NSColor *c) {
    c->setFill();
    _pathForRectangle(rect, left, right)->fill();
}

void CalendarView::drawRect(NSRect) {
    removeAllToolTips();
    const NSRect b = bounds();
    int32_t y = mYear, m = mMonth;
    for (int32_t i = 0; i < mMonthsToShow; ++i) {
        NSRect page = b;
        page.origin.x = b.origin.x - mAnimationOffset + i * b.size.width;
        if (mShowDays) {
            drawMonth(m, y, page);
            addMonths(&y, &m, 1);
        } else {
            drawYear(y + i, page);
        }
    }
}

void CalendarView::_drawWeekTabForWeekStarting(PhotoDate weekStart, NSRect row) {
    if (mWeekTabWidth <= 0) return;
    const bool whole = wholeWeekSelected(weekStart);
    NSColor *back = whole ? (mClickThroughSelection ? mWeekTabClickThroughSelectedBackgroundColor
                                                    : mWeekTabSelectedBackgroundColor)
                                .get()
                          : mWeekTabBackgroundColor.get();
    fillRounded(NSMakeRect(row.origin.x, row.origin.y, mWeekTabWidth, row.size.height), true, false, back);
    (whole ? mWeekTabSelectedDimpleColor : mWeekTabDimpleColor)->setFill();
    const double cx = row.origin.x + mWeekTabWidth / 2, cy = row.origin.y + row.size.height / 2;
    NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(cx - 2, cy - 2, 4, 4))->fill();
}

void CalendarView::drawDay(PhotoDate day, int32_t column, float x, float baseline, bool rowSelected) {
    const float cellX = x + mCellLeft + mWeekTabWidth + column * mCellWidth;
    const NSRect cell = NSMakeRect(cellX, baseline - mCellDescent, mCellWidth + 0.5, mCellDescent + mCellAscent);
    auto found = mPictureDays.find(day);
    const int32_t count = found == mPictureDays.end() ? 0 : found->second;
    const bool selected = isSelected(day);
    if (!rowSelected && selected) {
        fillRounded(cell, column == 0 && mWeekTabWidth == 0, column == 6, _backgroundForSelected(true, count > 0));
        int32_t d;
        PhotoDateGetYearMonthDay(day, nullptr, nullptr, &d);
        const float rowLeft = x + mCellLeft + mWeekTabWidth;
        if (d == 1 && isSelected(day - 1) && column > 0)
            fillRounded(NSMakeRect(rowLeft, cell.origin.y, cellX - rowLeft, cell.size.height), false, false,
                        _backgroundForSelected(true, count > 0));
        if (d == PhotoDateDaysInMonthOf(day) && isSelected(day + 1) && column < 6)
            fillRounded(NSMakeRect(cellX + mCellWidth, cell.origin.y, (6 - column) * mCellWidth, cell.size.height),
                        false, column + 1 == 6, _backgroundForSelected(true, count > 0));
    }
    int32_t d;
    PhotoDateGetYearMonthDay(day, nullptr, nullptr, &d);
    auto s = NSAttributedString::attributedStringWithString(NSString::stringWithFormat("%d", d),
                                                            _textAttrsForPictures(count > 0, selected));
    s->drawAtPoint(NSMakePoint(cellX + mCellWidth - 3 - s->size().width, baseline));
    if (count > 0 && mAnimationOffset == 0 && PreferenceKeys::flagWithKey("ToolTipsEnabled"_ns, true))
        addToolTipRect(cell, id(this), reinterpret_cast<void *>(intptr_t(count)));
    mBlackColor->set();
}

float CalendarView::drawMonth(int32_t month, int32_t year, NSRect rect) {
    const float x = float(rect.origin.x), top = float(rect.origin.y + rect.size.height);
    drawText(CalendarInfoMonthYearString(month, year, nullptr), mTitleTextAttrs, float(NSMidX(rect)),
             top - mMonthTextHeight);
    for (int32_t i = 0; i < 7; ++i)
        drawText(CalendarInfoAbbreviatedWeekdayName(((i - mWeekStartOffset) % 7 + 14) % 7, nullptr), mTitleTextAttrs,
                 x + mCellLeft + mWeekTabWidth + (i + 0.5f) * mCellWidth, top - mMonthTextHeight - mWeekTextHeight);
    const PhotoDate first = PhotoDateFromYearMonthDay(year, month, 1);
    const int32_t days = DaysInMonth(year, month);
    float baseline = top - mMonthTextHeight - mWeekTextHeight - mWeekTextExtraHeight - (mCellAscent + mCellLeading);
    int32_t column = columnOf(first);
    for (int32_t d = 0; d < days; baseline -= rowPitch()) {
        const NSRect row = NSMakeRect(x + mCellLeft, baseline - mCellDescent, 7 * mCellWidth + mWeekTabWidth,
                                      mCellDescent + mCellAscent);
        const bool whole = wholeWeekSelected(first + d);
        fillRounded(row, true, true, whole ? _backgroundForSelected(true, true) : mCellBackgroundColor.get());
        _drawWeekTabForWeekStarting(first + d, row);
        for (; column < 7 && d < days; ++column, ++d) drawDay(first + d, column, x, baseline, whole);
        column = 0;
    }
    return top - (baseline + rowPitch() - mCellDescent - mMonthExtraHeight);
}

float CalendarView::drawYear(int32_t year, NSRect rect) {
    const float x = float(rect.origin.x), top = float(rect.origin.y + rect.size.height);
    drawText(CalendarInfoYearString(year, nullptr), mTitleTextAttrs, float(NSMidX(rect)),
             top - mMonthModeYearTextHeight);
    const float cellW = mCellWidth * 3.5f - mMonthModeCenterDividerWidth / 2;
    float baseline = top - mMonthModeYearTextHeight - mMonthModeYearMonthHeightSpace - (mCellAscent + mCellLeading);
    for (int32_t row = 0; row < 6; ++row, baseline -= rowPitch()) {
        for (int32_t side = 0; side < 2; ++side) {
            const int32_t month = row * 2 + side + 1;
            const float cellX = x + mCellLeft + side * (cellW + mMonthModeCenterDividerWidth);
            const NSRect cell = NSMakeRect(cellX, baseline - mCellDescent, cellW, mCellDescent + mCellAscent);
            const int32_t count = photoCountOfMonth(year, month);
            const bool selected = isSelected(PhotoDateFromYearMonthDay(year, month, 1));
            fillRounded(cell, true, true, _backgroundForSelected(selected, count > 0));
            drawText(CalendarInfoMonthName(month, nullptr), _textAttrsForPictures(count > 0, selected), float(NSMidX(cell)),
                     baseline - 1);
            if (count > 0 && mAnimationOffset == 0 && PreferenceKeys::flagWithKey("ToolTipsEnabled"_ns, true))
                addToolTipRect(cell, id(this), reinterpret_cast<void *>(intptr_t(count)));
        }
    }
    return heightOfYear();
}

Ref<NSString> CalendarView::view(NSView *, NSToolTipTag, NSPoint, void *userData) {
    const auto count = int(reinterpret_cast<intptr_t>(userData));
    Ref<NSString> format =
        StringUtil::localizedString(count == 1 ? "CalTooltipSinglePicture"_ns : "CalTooltipMultiplePictures"_ns);
    return NSString::localizedStringWithFormat(format, thousandSeparatorFormattedNumber(count));
}

void CalendarView::drawingPreflight() {
    if (!window() || !lockFocus()) return;
    auto sample = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"_ns;
    for (const Ref<NSDictionary> &attrs :
         {mTitleTextAttrs, mTextAttrs, mSelectedTextAttrs, mNoPhotoTextAttrs, mNoPhotoSelectedTextAttrs}) {
        auto invisible = attrs->mutableCopy();
        invisible->setObject(NSColor::clearColor(), NSForegroundColorAttributeName);
        auto s = NSAttributedString::attributedStringWithString(sample, kr_cast<NSDictionary>(invisible));
        s->size();
        s->drawAtPoint(NSMakePoint(0, 0));
    }
    unlockFocus();
}
