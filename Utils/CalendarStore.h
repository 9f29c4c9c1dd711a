// The user's calendar store: the iCalendar (.ics) files of the calendars
// folder, $XDG_DATA_HOME/Kestro/Calendars (~/.local/share/Kestro/Calendars),
// one calendar a file, read with libical. CalendarStoreLoader answers
// whether the store is there (the folder exists) and hands out its classes
// and the names of its change notifications and keys, or nil when it is not.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

// One calendar: its name (the file's X-WR-CALNAME, else the file name without
// extension) and its uid (the file name).
class CalCalendar : public NSObject {
    KR_DECLARE_CLASS(CalCalendar, NSObject)
public:
    CalCalendar() = default;
    static Ref<CalCalendar> calendarWithTitle(const Ref<NSString> &title, const Ref<NSString> &uid);
    Ref<NSString> title() const { return mTitle; }
    Ref<NSString> uid() const { return mUid; }

private:
    Ref<NSString> mTitle, mUid;
};

// One occurrence of an event of a calendar.
class CalEvent : public NSObject {
    KR_DECLARE_CLASS(CalEvent, NSObject)
public:
    CalEvent() = default;
    Ref<NSString> uid() const { return mUid; }
    Ref<NSString> title() const { return mTitle; }
    Ref<NSString> location() const { return mLocation; }
    Ref<NSString> notes() const { return mNotes; }
    // Times of day in their own time zone; dates without a zone ("floating")
    // and whole days in the default time zone.
    Ref<NSDate> startDate() const { return mStart; }
    Ref<NSDate> endDate() const { return mEnd; }
    bool isAllDay() const { return mAllDay; }
    Ref<CalCalendar> calendar() const { return mCalendar; }

private:
    friend class CalCalendarStore;
    Ref<NSString> mUid, mTitle, mLocation, mNotes;
    Ref<NSDate> mStart, mEnd;
    bool mAllDay = false;
    Ref<CalCalendar> mCalendar;
};

class CalCalendarStore : public NSObject {
    KR_DECLARE_CLASS(CalCalendarStore, NSObject)
public:
    CalCalendarStore() = default;
    // The store of the calendars folder; nil when the folder does not exist.
    static Ref<CalCalendarStore> defaultCalendarStore();
    static Ref<CalCalendarStore> calendarStoreWithFolder(const Ref<NSString> &folder);

    // The calendars, by file name. A file that is not a regular file (a link
    // included), is larger than kMaxCalendarFileBytes or is not iCalendar
    // text is left out.
    Ref<NSArray> calendars() const;
    // The occurrences (repeating events expanded, their exceptions left out)
    // that overlap [start, end), of the given calendars (nil: all), by start
    // date. At most kMaxOccurrences occurrences of one event are looked at.
    Ref<NSArray> eventsWithStartDate(const Ref<NSDate> &start, const Ref<NSDate> &end,
                                     const Ref<NSArray> &calendars) const;

    static constexpr size_t kMaxCalendarFileBytes = 16u << 20;
    static constexpr int kMaxOccurrences = 100000;

private:
    Ref<NSString> mFolder;
};

class CalendarStoreLoader {
public:
    CalendarStoreLoader() = delete;
    // The first call looks for the calendars folder and remembers the answer.
    static bool isCalendarStoreAvailable();
    static NSClass *CalCalendarStoreClass();
    static NSClass *CalEventClass();
    static Ref<NSString> CalDeletedRecordsKey();
    static Ref<NSString> CalEventsChangedExternallyNotification();
    static Ref<NSString> CalEventsChangedNotification();
    static Ref<NSString> CalInsertedRecordsKey();
    static Ref<NSString> CalUpdatedRecordsKey();

    // $XDG_DATA_HOME/Kestro/Calendars.
    static Ref<NSString> calendarsFolder();
    // Tests: the next call checks again.
    static void forgetAvailabilityCheck();
};
