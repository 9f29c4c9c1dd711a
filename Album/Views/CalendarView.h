// CalendarView: the calendar of the search field's date picker. It shows one
// month with its days or one year with its twelve months, marks the days and
// months that have photos, and lets the user select days with the mouse:
// single days, ranges, whole weeks, months or years, and "the same day in any
// year" (click-through, Option held; such days are kept in 2004). Every change
// of the selection is sent to the target, also during a drag. The view is not
// flipped: y grows upwards, and each page is laid out from its top down.
#pragma once

#include "Utils/PhotoDate.h"
#include "platform/AppKit/KRHelpTags.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSControl.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

// Whole days (floor of a PhotoDate) within about 200 years around 2000.
using MapOfDays = std::map<PhotoDate, int32_t>;
using SetOfDays = std::set<PhotoDate>;

// The parts of the calendar a point can hit.
enum CalendarPart : int32_t {
    kCalendarNothing = 0,
    kCalendarMonth = 1,  // month title (month mode) or month cell (year mode)
    kCalendarDay = 2,
    kCalendarAfter = 3,   // right of a row's last cell, or below the page
    kCalendarBefore = 4,  // header band, or left of a row's first cell
    kCalendarWeekTab = 5,
    kCalendarYear = 6,
};

inline constexpr PhotoDate kCalendarNoDate = -2147483648.0;

class CalendarView : public NSControl, public NSToolTipOwner {
    KR_DECLARE_CLASS(CalendarView, NSControl)
public:
    explicit CalendarView(NSRect frame);
    ~CalendarView() override;

    void awakeFromNib() override { synchYearMonthToggleButton(); }
    bool isFlipped() const override { return false; }
    bool isOpaque() const override { return false; }
    void setFrame(NSRect frame) override;

    // ---- Outlets set by the owner
    void setReturnToYearsButton(NSButton *button) { mReturnToYearsButton = button; }
    void setClearSelectionButton(NSButton *button) { mClearSelectionButton = button; }
    void setPreviousButton(NSButton *button) { mPreviousButton = button; }
    void setNextButton(NSButton *button) { mNextButton = button; }

    // ---- Mode and layout
    bool isShowingDays() const { return mShowDays; }
    void setShowDays(bool flag);
    void chooseToggleDays(const id &sender) { setShowDays(!mShowDays); }
    void showWeekTab(bool flag);
    void chooseShowWeekTabs(const id &sender);
    void setShowPartialMonths(bool flag);
    float localizedWidth() const { return mLocalizedWidth; }
    float cellWidth() const { return mCellWidth; }
    float cellLeft() const { return mCellLeft; }
    float weekTabWidth() const { return mWeekTabWidth; }
    int32_t monthsToShow() const { return mMonthsToShow; }
    int32_t year() const { return mYear; }
    int32_t month() const { return mMonth; }
    int32_t weekStartOffset() const { return mWeekStartOffset; }
    // The height the pages fitting into `height` take; their count in `fitting`.
    float preferredHeightForVerticalSize(float height, int32_t *fitting) const;
    float heightOfMonth(int32_t month, int32_t year) const;
    float heightOfYear() const;
    void synchYearMonthToggleButton();

    // ---- Photo days
    bool setPictureDay(PhotoDate date);
    void doneSetPictureDay() {}
    bool clearPictureDays();
    const MapOfDays &pictureDays() const { return mPictureDays; }
    int32_t photoCountOfMonth(int32_t year, int32_t month) const;

    // ---- Selection
    const SetOfDays &selectedDays() const { return mSelectedDays; }
    bool clickThroughSelection() const { return mClickThroughSelection; }
    bool hasSelection() const { return !mSelectedDays.empty(); }
    void selectDate(PhotoDate date);
    void chooseCancelSelection(const id &sender);

    // ---- Pages
    void choosePrevMonth(const id &sender);
    void chooseNextMonth(const id &sender);
    void scrollWheel(NSEvent *event) override;
    void scrollIntoView(PhotoDate date, bool animation, bool atBottom);
    void scrollToToday() { scrollIntoView(today(), false, true); }
    void chooseShowToday(const id &sender) { scrollIntoView(today(), false, false); }
    void chooseFirstPictureMonth(const id &sender);
    void chooseLastPictureMonth(const id &sender);
    void chooseFirstSelectedMonth(const id &sender);
    void chooseLastSelectedMonth(const id &sender);
    void showReasonableRange();
    float animationOffset() const { return mAnimationOffset; }

    // ---- Drawing and tooltips
    void drawRect(NSRect dirtyRect) override;
    void drawingPreflight();
    Ref<NSString> view(NSView *view, NSToolTipTag tag, NSPoint point, void *userData) override;

    // ---- Hit-testing and the mouse
    void findPoint(NSPoint point, CalendarPart *part, PhotoDate *date);
    void mouseDown(NSEvent *event) override;
    bool wholeWeekSelected(PhotoDate date) const;
    PhotoDate dateWithClickThrough(PhotoDate date) const;
    int32_t yearWithClickThrough(int32_t year) const { return mClickThroughSelection ? 2004 : year; }

    // The outline of a cell or row shape: straight, or ending in a half
    // circle of half the height on the left, the right or both.
    static Ref<NSBezierPath> _pathForRectangle(NSRect rect, bool leftCurve, bool rightCurve);
    // The cell background and the text style (month names and day numbers)
    // for a selected or unselected day or month with or without photos.
    NSColor *_backgroundForSelected(bool selected, bool pictures) const;
    const Ref<NSDictionary> &_textAttrsForPictures(bool pictures, bool selected) const;

private:
    struct Style;
    struct Press;
    static PhotoDate today();
    void setUpColours();
    void setUpTextStyles();
    float minWidthForLanguage() const;
    void setRangeLimits();
    void adjustToViewSize(NSSize size);
    void forceShowDays(bool flag);
    void selectionChanged();
    void showMonth(PhotoDate date, bool atEnd);
    void saveStartDate() const;
    void slide(bool forward);
    void advancePage(int32_t by);
    int32_t columnOf(PhotoDate day) const;
    int32_t rowsOfMonth(int32_t month, int32_t year) const;
    float rowPitch() const { return mCellAscent + mCellDescent + mCellLeading; }
    bool isSelected(PhotoDate day) const { return mSelectedDays.count(dateWithClickThrough(day)) != 0; }

    // Drawing pieces (each draws from the top of its rectangle down and
    // answers the height it used).
    float drawMonth(int32_t month, int32_t year, NSRect rect);
    float drawYear(int32_t year, NSRect rect);
    void drawDay(PhotoDate day, int32_t column, float x, float baseline, bool rowSelected);
    // The week's tab at the row's left: rounded on the left, with a dimple.
    void _drawWeekTabForWeekStarting(PhotoDate weekStart, NSRect row);
    void drawText(const Ref<NSString> &text, const Ref<NSDictionary> &attrs, float midX, float y) const;
    static void fillRounded(NSRect r, bool left, bool right, NSColor *colour);

    // Hit-testing of one page: 0 when the part was found, else the height
    // the page takes (the point lies below it).
    float pointInMonth(int32_t month, int32_t year, NSRect rect, NSPoint p, CalendarPart *part, PhotoDate *date);
    float pointInYear(int32_t year, NSRect rect, NSPoint p, CalendarPart *part, PhotoDate *date);

    // Month helpers over the selection (the year is taken as given).
    bool allSelectedInMonth(int32_t year, int32_t month) const;
    void setMonthSelected(int32_t year, int32_t month, bool flag);
    void toggleWholeMonth(int32_t year, int32_t month, bool command);
    void addRange(PhotoDate from, PhotoDate to, bool remove);
    bool handlePress(NSEvent *event, Press &press);
    void dragStep(NSPoint point, Press &press);
    void monthModeRange(const Press &press, CalendarPart part, PhotoDate date, PhotoDate *from, PhotoDate *to) const;
    void yearModeRange(const Press &press, CalendarPart part, PhotoDate date, PhotoDate *from, PhotoDate *to) const;

    NSButton *mReturnToYearsButton = nullptr;
    NSButton *mClearSelectionButton = nullptr;
    NSButton *mPreviousButton = nullptr;
    NSButton *mNextButton = nullptr;
    bool mShowDays = false;
    int32_t mWeekStartOffset = 0;
    int32_t mYear = 2000, mMonth = 1;
    int32_t mMonthsToShow = 1;
    bool mShowPartialMonths = true;
    int32_t mMinYear = 1990, mMinMonth = 1, mMaxYear = 2012, mMaxMonth = 12;
    MapOfDays mPictureDays;
    SetOfDays mSelectedDays;
    bool mClickThroughSelection = false;
    Ref<NSDictionary> mTitleTextAttrs, mTextAttrs, mSelectedTextAttrs, mNoPhotoTextAttrs, mNoPhotoSelectedTextAttrs;
    float mLocalizedWidth = 161;
    float mCellWidth = 0, mCellLeft = 0;
    float mWeekTabWidth = 11;
    float mCellAscent = 12, mCellDescent = 4, mCellLeading = 2;
    float mMonthTextHeight = 13, mWeekTextHeight = 18, mWeekTextExtraHeight = 5, mMonthExtraHeight = 23;
    float mMonthModeYearTextHeight = 13, mMonthModeCenterDividerWidth = 4, mMonthModeExtraHeight = 24,
          mMonthModeYearMonthHeightSpace = 4;
    float mDayTextSize = 11;
    std::string mDayTextFont = "Lucida Grande Bold", mNoPhotoDayTextFont = "Lucida Grande";
    Ref<NSColor> mTitleColor, mBlackColor, mCellBackgroundColor, mCellSelectedBackgroundColor,
        mCellSelectedBackgroundNoPhotoColor, mCellClickThroughSelectedBackgroundColor,
        mCellClickThroughSelectedBackgroundNoPhotoColor, mWeekTabBackgroundColor, mWeekTabSelectedBackgroundColor,
        mWeekTabClickThroughSelectedBackgroundColor, mWeekTabDimpleColor, mWeekTabSelectedDimpleColor, mTextColor,
        mSelectedTextColor, mNoPhotoTextColor, mNoPhotoSelectedTextColor;
    float mAnimationOffset = 0;
    double mAnimationDuration = 0.15;
    double mLastScrollWheelEvent = 0;
};
