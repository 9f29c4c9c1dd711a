// KRCalendarData: the events a calendar project prints in its day cells.
// It gathers the holiday calendar, the chosen local calendars, calendars
// subscribed over HTTP and the birthdays of the address book, and answers,
// for a day, the texts to print (birthdays first, then events).
//
// Local calendars live in the calendars folder (CalendarStoreLoader); when
// that folder exists the store's subclass KRCalendarDataLeopard reads them
// through the calendar store, otherwise KRCalendarData reads the ".ics"
// files itself with its own iCalendar reader and recurrence expansion.
//
// Bounds: an event whose start or end is not a date is skipped; day-by-day
// entry and every recurrence search stop at the rule's end or ten years past
// the project's end (or past now), whichever is first; a subscribed calendar
// gets 10 s to connect, 30 s in all and at most 4 MiB.
//
// Main thread only (the class-level calendar table and the alert).
#pragma once

#include "Utils/PhotoDate.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class KRCalendarData : public NSObject {
    KR_DECLARE_CLASS(KRCalendarData, NSObject)
public:
    KRCalendarData() = default;

    // ---- Class side
    // KRCalendarDataLeopard when the calendar store is there, else KRCalendarData.
    static NSClass *classForOS();
    // A new object of `cls` (KRCalendarData or a subclass; nil: classForOS())
    // with these references.
    static Ref<KRCalendarData> initWithCalendarReferences(const Ref<NSArray> &references, NSClass *cls = nullptr);
    static Ref<NSString> calendarRootPath();
    static void setNeedRefresh();
    // Calendar name -> reference, of the class classForOS() names.
    static Ref<NSDictionary> findLocalCalendars();
    static Ref<NSArray> localCalendarNames();
    static Ref<NSString> relativePathForCalendarNamed(const Ref<NSString> &name);

    // ---- Period
    Ref<NSDate> startDate() const { return _startDate; }
    void setStartDate(const Ref<NSDate> &date);
    Ref<NSDate> endDate() const { return _endDate; }
    void setEndDate(const Ref<NSDate> &date);
    // From that day at 00:00:00 to the day before the same day `months` later
    // at 23:59:59, in the default time zone.
    void setStartDate(PhotoDate date, int32_t months);

    // ---- Sources
    Ref<NSString> holidayCalendar() const { return mHolidayCalendar; }
    void setHolidayCalendar(const Ref<NSString> &reference);
    Ref<NSArray> calendarReferences() const { return mCalendarReferences; }
    void setCalendarReferences(const Ref<NSArray> &references);
    bool addCalendarReference(const Ref<NSString> &reference);
    void removeCalendarReference(const Ref<NSString> &reference);
    void updateFromSource();

    Ref<NSArray> eventsForPhotoDate(PhotoDate date, bool includingBirthdays);

    // ---- Reading (exposed for the reader's own tests)
    // A date value: "YYYYMMDD" with an optional "THHMMSS"; shorter text is
    // kPhotoDateMissing.
    static PhotoDate _parseDateString(const std::string &text);
    // Enters every event of an iCalendar text.
    void _parseCalendarText(const std::string &text);
    // The day keys the current recurrence rule yields for an event at `start`.
    std::vector<int32_t> _parseRecurrenceRule(PhotoDate start) const;
    // A day of the month of `date` by its BYDAY entry ("MO", "2TU", "+1WE"; "-1FR" the last).
    static PhotoDate _photoDateFromDaySpec(const std::string &entry, PhotoDate date);
    // The contents of a subscribed calendar (http only), or nil when it
    // cannot be fetched in time, is larger than kMaxSubscribedBytes or empty.
    static Ref<NSString> _fetchSubscribedCalendar(const Ref<NSString> &address);

    static constexpr size_t kMaxSubscribedBytes = 4u << 20;
    static constexpr size_t kMaxLocalCalendarBytes = 16u << 20;
    static constexpr long kConnectSeconds = 10, kTotalSeconds = 30;

protected:
    // Reads one source into the event table.
    virtual void _parseCalendarWithReference(const Ref<NSString> &reference);
    void _parseSubscribedCalendar(const Ref<NSString> &reference);
    // Enters the current record under one day key.
    void _addCurrentRecordWithKey(int32_t key);
    // Enters the current record on each day from start to end (no rule).
    void _addCurrentRecordFrom(PhotoDate start, PhotoDate end);
    // The latest day any search reaches: ten years past the project's end
    // (past now without one).
    PhotoDate _searchLimit() const;
    // The earliest day an event is entered on (its first moment): ten years
    // before the project's start; without a start, the lowest date.
    PhotoDate _searchStart() const;

    Ref<NSString> mCurrentRecord;
    PhotoDate mCurrentStartDate = kPhotoDateMissing, mCurrentEndDate = kPhotoDateMissing;
    Ref<NSString> mCurrentRecurrenceRule;

private:
    void _reassembleEventData();
    void _retrieveBirthdayData();
    void _parseLine(const std::string &line);
    void _enterCurrentEvent();
    void _addTexts(std::map<int32_t, std::vector<Ref<NSString>>> &table, int32_t key, NSMutableArray *out) const;

    Ref<NSString> mHolidayCalendar;
    Ref<NSMutableArray> mCalendarReferences = NSMutableArray::array();
    std::optional<std::map<int32_t, std::vector<Ref<NSString>>>> mEventDictionary;
    std::optional<std::map<int32_t, std::vector<Ref<NSString>>>> mBirthdayDictionary;
    Ref<NSDate> _startDate, _endDate;
};

// Local calendars through the calendar store: its calendars by title and
// uid, events by the store's own expansion over the project's period.
class KRCalendarDataLeopard : public KRCalendarData {
    KR_DECLARE_CLASS(KRCalendarDataLeopard, KRCalendarData)
public:
    KRCalendarDataLeopard() = default;

protected:
    void _parseCalendarWithReference(const Ref<NSString> &reference) override;
};

// The day key of a date: its whole-day part.
int32_t KRCalendarDayKey(PhotoDate date);
// The key of a month and day in 2004, a leap year.
int32_t KRCalendarBirthdayKey(int32_t month, int32_t day);
