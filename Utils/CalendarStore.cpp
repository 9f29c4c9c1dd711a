#include "Utils/CalendarStore.h"

#include "Utils/FilePath.h"
#include "Utils/WorkspaceAdditions.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSTimeZone.h"
#include "support/SupportBase.h"

#include <libical/ical.h>


#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

KR_DEFINE_CLASS(CalCalendar, NSObject)
KR_DEFINE_CLASS(CalEvent, NSObject)
KR_DEFINE_CLASS(CalCalendarStore, NSObject)

namespace {

struct ComponentFree {
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

Ref<NSString> text(const char *value) { return value && *value ? NSString::stringWithUTF8String(value) : nullptr; }

Ref<NSString> calendarName(icalcomponent *calendar) {
    for (icalproperty *p = icalcomponent_get_first_property(calendar, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(calendar, ICAL_X_PROPERTY)) {
        const char *name = icalproperty_get_x_name(p);
        if (name && std::string(name) == "X-WR-CALNAME") return text(icalproperty_get_x(p));
    }
    return nullptr;
}

// Seconds since 1970 of a time: in its zone, or in the default time zone for
// whole days and floating times.
double unixTime(const icaltimetype &t) {
    if (icaltime_is_utc(t) || (t.zone && !icaltime_is_date(t))) {
        return double(icaltime_as_timet_with_zone(t, t.zone ? t.zone : icaltimezone_get_utc_timezone()));
    }
    const double asUTC = double(icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone()));
    auto zone = NSTimeZone::defaultTimeZone();
    double guess = asUTC - double(zone->secondsFromGMTForDate(NSDate::dateWithTimeIntervalSince1970(asUTC)));
    return asUTC - double(zone->secondsFromGMTForDate(NSDate::dateWithTimeIntervalSince1970(guess)));
}

struct Occurrences {
    std::vector<double> starts;  // seconds since 1970
    double duration = 0;
};

// The start times of the event's occurrences that can overlap [from, to).
Occurrences occurrencesOf(icalcomponent *event, double from, double to) {
    Occurrences out;
    const icaltimetype start = icalcomponent_get_dtstart(event);
    if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start)) return out;
    icaltimetype end = icalcomponent_get_dtend(event);
    const double first = unixTime(start);
    out.duration = icaltime_is_null_time(end) ? (icaltime_is_date(start) ? 86400 : 0)
                                              : std::max(0.0, unixTime(end) - first);
    std::set<double> excluded;
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY))
        excluded.insert(unixTime(icalproperty_get_exdate(p)));
    icalproperty *rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    if (!rule) {
        out.starts.push_back(first);
        return out;
    }
    icalrecur_iterator *it = icalrecur_iterator_new(icalproperty_get_rrule(rule), start);
    for (int n = 0; it && n < CalCalendarStore::kMaxOccurrences; ++n) {
        icaltimetype next = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(next)) break;
        const double at = unixTime(next);
        if (at >= to) break;
        if (at + out.duration >= from && !excluded.count(at)) out.starts.push_back(at);
    }
    if (it) icalrecur_iterator_free(it);
    return out;
}

}  // namespace

Ref<CalCalendar> CalCalendar::calendarWithTitle(const Ref<NSString> &title, const Ref<NSString> &uid) {
    auto calendar = makeRef<CalCalendar>();
    calendar->mTitle = title;
    calendar->mUid = uid;
    return calendar;
}

// ---- The store ---------------------------------------------------------------------------------

Ref<CalCalendarStore> CalCalendarStore::defaultCalendarStore() {
    return CalendarStoreLoader::isCalendarStoreAvailable()
               ? calendarStoreWithFolder(CalendarStoreLoader::calendarsFolder())
               : nullptr;
}

Ref<CalCalendarStore> CalCalendarStore::calendarStoreWithFolder(const Ref<NSString> &folder) {
    if (!folder) return nullptr;
    auto store = makeRef<CalCalendarStore>();
    store->mFolder = folder;
    return store;
}

namespace {

// Each readable calendar file of the folder with its parsed contents.
struct CalendarFile {
    Ref<CalCalendar> calendar;
    Component root;
};

std::vector<CalendarFile> readCalendars(const Ref<NSString> &folderPath) {
    std::vector<CalendarFile> files;
    kr::fs::FileDescriptor folder = kr::fs::openFolder(folderPath->UTF8String());
    std::vector<std::string> names;
    if (!folder || !kr::fs::listDirectoryAt(folder.get(), names)) return files;
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        std::string contents;
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".ics") != 0 ||
            !ReadRegularFileAt(folder.get(), name, CalCalendarStore::kMaxCalendarFileBytes, contents))
            continue;
        Component root(icalparser_parse_string(contents.c_str()));
        if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) continue;
        auto title = calendarName(root.get());
        auto calendar = CalCalendar::calendarWithTitle(title ? title : NSSTR(name.substr(0, name.size() - 4)), NSSTR(name));
        files.push_back({calendar, std::move(root)});
    }
    return files;
}

// [at, at + duration) against [from, to); an occurrence of no length counts
// when it lies in the range.
bool overlaps(double at, double duration, double from, double to) {
    return at < to && (duration > 0 ? at + duration > from : at >= from);
}

bool wanted(const Ref<CalCalendar> &calendar, const Ref<NSArray> &calendars) {
    if (!calendars) return true;
    for (NSUInteger i = 0; i < calendars->count(); ++i) {
        auto other = kr_cast<CalCalendar>(calendars->objectAtIndex(i));
        if (other && other->uid()->isEqualToString(calendar->uid())) return true;
    }
    return false;
}

}  // namespace

Ref<NSArray> CalCalendarStore::calendars() const {
    std::vector<id> list;
    for (auto &file : readCalendars(mFolder)) list.push_back(file.calendar);
    return NSArray::arrayWithVector(list);
}

Ref<NSArray> CalCalendarStore::eventsWithStartDate(const Ref<NSDate> &start, const Ref<NSDate> &end,
                                                   const Ref<NSArray> &calendars) const {
    if (!start || !end) return NSArray::array();
    const double from = start->timeIntervalSince1970(), to = end->timeIntervalSince1970();
    std::vector<Ref<CalEvent>> events;
    for (auto &file : readCalendars(mFolder)) {
        if (!wanted(file.calendar, calendars)) continue;
        icalcomponent *root = file.root.get();
        for (icalcomponent *e = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); e;
             e = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
            Occurrences found = occurrencesOf(e, from, to);
            for (double at : found.starts) {
                if (!overlaps(at, found.duration, from, to)) continue;
                auto event = makeRef<CalEvent>();
                event->mUid = text(icalcomponent_get_uid(e));
                event->mTitle = text(icalcomponent_get_summary(e));
                event->mLocation = text(icalcomponent_get_location(e));
                event->mNotes = text(icalcomponent_get_description(e));
                event->mStart = NSDate::dateWithTimeIntervalSince1970(at);
                event->mEnd = NSDate::dateWithTimeIntervalSince1970(at + found.duration);
                event->mAllDay = icaltime_is_date(icalcomponent_get_dtstart(e));
                event->mCalendar = file.calendar;
                events.push_back(event);
            }
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const Ref<CalEvent> &a, const Ref<CalEvent> &b) {
        return a->startDate()->timeIntervalSince1970() < b->startDate()->timeIntervalSince1970();
    });
    return NSArray::arrayWithVector(std::vector<id>(events.begin(), events.end()));
}

// ---- The loader --------------------------------------------------------------------------------

namespace {
std::mutex gLoaderMutex;
bool gChecked = false;
bool gAvailable = false;

bool available() {
    std::lock_guard<std::mutex> guard(gLoaderMutex);
    if (!gChecked) {
        bool isFolder = false;
        auto folder = CalendarStoreLoader::calendarsFolder();
        gAvailable = folder && kr::fs::exists(folder->UTF8String(), &isFolder) && isFolder;
        gChecked = true;
    }
    return gAvailable;
}

Ref<NSString> constant(const char *name) { return available() ? NSSTR(name) : nullptr; }
}  // namespace

Ref<NSString> CalendarStoreLoader::calendarsFolder() {
    auto data = StandardFolderPathForType(FourCC("asup"));
    return data ? data->stringByAppendingPathComponent("Kestro/Calendars"_ns) : nullptr;
}

void CalendarStoreLoader::forgetAvailabilityCheck() {
    std::lock_guard<std::mutex> guard(gLoaderMutex);
    gChecked = false;
}

bool CalendarStoreLoader::isCalendarStoreAvailable() { return available(); }
NSClass *CalendarStoreLoader::CalCalendarStoreClass() { return available() ? CalCalendarStore::classObject() : nullptr; }
NSClass *CalendarStoreLoader::CalEventClass() { return available() ? CalEvent::classObject() : nullptr; }
Ref<NSString> CalendarStoreLoader::CalDeletedRecordsKey() { return constant("CalDeletedRecordsKey"); }
Ref<NSString> CalendarStoreLoader::CalEventsChangedExternallyNotification() {
    return constant("CalEventsChangedExternallyNotification");
}
Ref<NSString> CalendarStoreLoader::CalEventsChangedNotification() { return constant("CalEventsChangedNotification"); }
Ref<NSString> CalendarStoreLoader::CalInsertedRecordsKey() { return constant("CalInsertedRecordsKey"); }
Ref<NSString> CalendarStoreLoader::CalUpdatedRecordsKey() { return constant("CalUpdatedRecordsKey"); }
