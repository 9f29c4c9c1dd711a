// The calendar settings of a project: its first month, the chosen calendars,
// the holiday calendar and birthdays, and the calendar data that reads them.
#include "Book/Project/KRBook.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRCalendarData.h"

#include "Utils/PhotoDate.h"

#include <cfloat>

double KRBook::calendarBaseDate() {
    if (mCalendarBaseDate == -DBL_MAX) {
        int32_t year = 0, month = 0, day = 0;
        PhotoDateGetYearMonthDay(PhotoDateNow(), &year, &month, &day);
        mCalendarBaseDate = PhotoDateFromYearMonthDay(year, 1, 1);
    }
    return mCalendarBaseDate;
}

void KRBook::setCalendarBaseDate(double date) {
    mCalendarBaseDate = date;
    updateCalendarDataDates();
}

void KRBook::updateCalendarDataDates() {
    if (!mCalendarData) return;
    mCalendarData->setStartDate(calendarBaseDate(), static_cast<int32_t>(allCalendarElements().size()));
}

KRPage::Elements KRBook::allCalendarElements() const { return elementsOfPages(&KRPage::calendarElements); }

void KRBook::populateCalendarsWithEventData() {
    KRLibraryTransaction transaction(mDB.get());
    for (const auto &e : allCalendarElements()) e->populateCellsWithEventData();
}

void KRBook::makeCalendarData(const Ref<NSArray> &references) {
    mCalendarData = KRCalendarData::initWithCalendarReferences(references);
    updateCalendarDataDates();
}

bool KRBook::setCalendarSourcesFromNames(const Ref<NSArray> &names) {
    bool changed = mCalendarSources && mCalendarSources->count() > 0;
    if (mCalendarData) mCalendarData->setCalendarReferences(nullptr);
    auto sources = NSMutableArray::array();
    mCalendarSources = sources;
    if (!mCalendarData) makeCalendarData(nullptr);
    for (NSUInteger i = 0; names && i < names->count(); ++i) {
        auto name = kr_cast<NSString>(names->objectAtIndex(i));
        // Its place in the store of the running system's class.
        auto path = KRCalendarData::relativePathForCalendarNamed(name);
        if (!path) continue;
        sources->addObject(path);
        if (mCalendarData && mCalendarData->addCalendarReference(path)) changed = true;
    }
    mCalendarSourceNames = names ? NSArray::arrayWithArray(names) : NSArray::array();
    return changed;
}

bool KRBook::setHolidayCalendar(const Ref<NSString> &name) {
    if ((!mHolidayCalendar && !name) || (mHolidayCalendar && name && mHolidayCalendar->isEqualToString(name)))
        return false;
    mHolidayCalendar = name;
    if (!mCalendarData) makeCalendarData(nullptr);
    if (mCalendarData) mCalendarData->setHolidayCalendar(name);
    return true;
}

Ref<NSDictionary> KRBook::localeInfo() {
    if (!mLocaleDictionary) mLocaleDictionary = CalendarInfoSharedDictionary();
    return mLocaleDictionary;
}
