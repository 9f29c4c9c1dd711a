#include "Book/Theme/KRCalendarData.h"

#include "Utils/CalendarStore.h"
#include "Utils/StringUtil.h"
#include "platform/AddressBook/ABAddressBook.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSNumber.h"

#include <climits>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

KR_DEFINE_CLASS(KRCalendarData, NSObject)
KR_DEFINE_CLASS(KRCalendarDataLeopard, KRCalendarData)

int32_t KRCalendarDayKey(PhotoDate date)
{
    const double day = std::floor(date);
    if (!(day > -2147483648.0)) return INT32_MIN;
    if (day > 2147483647.0) return INT32_MAX;
    return int32_t(day);
}

int32_t KRCalendarBirthdayKey(int32_t month, int32_t day)
{
    return KRCalendarDayKey(PhotoDateFromYearMonthDay(2004, month, day));
}

namespace {

// ---- Class-level state (main thread)
struct LocalCalendarTable {
    Ref<NSMutableDictionary> table;
    bool needRefresh = false;
};

LocalCalendarTable &localCalendars()
{
    static LocalCalendarTable shared;
    return shared;
}

// ---- Text helpers
std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> split(const std::string &text, const std::string &separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
        parts.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    parts.push_back(text.substr(from));
    return parts;
}

// The leading whole number of an outside text (0 without one), as the text
// layer reads it; bytes that are not UTF-8 read as no number.
long long wholeNumberOf(const std::string &text)
{
    Ref<NSString> string = NSString::stringWithUTF8String(text);
    return string ? string->longLongValue() : 0;
}

int intOf(const std::string &text)
{
    const long long value = wholeNumberOf(text);
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool beginsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// ---- A file of the calendars folder, reached below it without links.
bool readFileInside(const std::string &root, const std::string &relative, std::string &contents)
{
    if (relative.empty() || relative[0] == '/') return false;
    std::vector<std::string> components = split(relative, "/");
    for (const std::string &c : components)
        if (c.empty() || c == "." || c == "..") return false;
    kr::fs::FileDescriptor folder = kr::fs::openFolder(root);
    for (size_t i = 0; folder && i + 1 < components.size(); ++i)
        folder = kr::fs::openFolderAt(folder.get(), components[i]);
    if (!folder) return false;
    kr::fs::FileDescriptor file(openat(folder.get(), components.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!file || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        size_t(info.st_size) > KRCalendarData::kMaxLocalCalendarBytes)
        return false;
    contents.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = read(file.get(), contents.data() + done, contents.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    contents.resize(done);
    return true;
}

// ---- Recurrence rules
int32_t weekdayOfByDay(const std::string &entry)
{
    static const char *const kCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    const std::string code = entry.size() >= 2 ? entry.substr(entry.size() - 2) : entry;
    for (int32_t i = 0; i < 7; ++i)
        if (code == kCodes[i]) return i;
    return 0;
}

int32_t dayOfMonth(PhotoDate date)
{
    int32_t y, m, d;
    PhotoDateGetYearMonthDay(date, &y, &m, &d);
    return d;
}

struct RecurrenceRule {
    std::string freq;
    int32_t interval = 1;
    PhotoDate until = kPhotoDateMissing;
    bool hasUntil = false;
    long long count = 1000;
    std::vector<int> byMonth, byMonthDay;
    std::vector<std::string> byDay;
    bool hasByDay = false, hasByMonth = false, hasByMonthDay = false;
    std::string wkst;
};

std::vector<int> intList(const std::string &text)
{
    std::vector<int> values;
    for (const std::string &v : split(text, ",")) values.push_back(intOf(v));
    return values;
}

RecurrenceRule parseRule(const std::string &text)
{
    RecurrenceRule rule;
    for (const std::string &part : split(text, ";")) {
        const size_t eq = part.find('=');
        if (eq == std::string::npos) continue;  // a part without a value
        const std::string name = part.substr(0, eq);
        const std::string value = split(part.substr(eq + 1), "=")[0];
        if (name == "FREQ") rule.freq = value;
        else if (name == "INTERVAL") rule.interval = std::max(1, intOf(value));
        else if (name == "UNTIL") rule.until = KRCalendarData::_parseDateString(value), rule.hasUntil = true;
        else if (name == "COUNT") rule.count = wholeNumberOf(value);
        else if (name == "BYMONTH") rule.byMonth = intList(value), rule.hasByMonth = true;
        else if (name == "BYDAY") rule.byDay = split(value, ","), rule.hasByDay = true;
        else if (name == "BYMONTHDAY") rule.byMonthDay = intList(value), rule.hasByMonthDay = true;
        else if (name == "WKST") rule.wkst = value;
        else if (name == "BYYEARDAY") continue;  // days of the year narrow nothing here
    }
    return rule;
}

// One expansion: S the start, U the (bounded) end, C the count, I the interval.
struct Expansion {
    const RecurrenceRule &rule;
    PhotoDate S, U;
    std::vector<int32_t> keys;

    void yield(PhotoDate d) { keys.push_back(KRCalendarDayKey(d)); }
    long long yielded() const { return (long long)keys.size(); }

    // d = S; yield d; next = step(d); stop when next passes U (or reaches it
    // when `stopAtU`) or C dates were yielded; d = adjust(next).
    template <class Step, class Adjust>
    void simple(Step step, Adjust adjust, bool stopAtU)
    {
        for (PhotoDate d = S;;) {
            yield(d);
            const PhotoDate next = step(d);
            if ((stopAtU ? next >= U : next > U) || yielded() >= rule.count) return;
            d = adjust(next);
        }
    }

    void weeklyByDay()
    {
        const std::vector<std::string> &L = rule.byDay;
        const size_t n = L.size();
        yield(S);
        size_t k = n;
        for (size_t i = 0; i < n; ++i)
            if (weekdayOfByDay(L[i]) == PhotoDateDayOfWeek(S)) { k = i; break; }
        const bool jumps = rule.interval > 1 && !rule.wkst.empty();
        const int32_t wkst = weekdayOfByDay(rule.wkst);
        PhotoDate d = S;
        for (long long j = 1; j < rule.count && d < U; ++j) {
            const int32_t target = weekdayOfByDay(L[size_t((k + size_t(j)) % n)]);
            do {
                d = PhotoDateAddDays(d, 1);
                if (jumps && PhotoDateDayOfWeek(d) == wkst) d = PhotoDateAddWeeks(d, rule.interval - 1);
            } while (PhotoDateDayOfWeek(d) != target);
            yield(d);
        }
    }

    void monthlyByMonthDay()
    {
        const std::vector<int> &M = rule.byMonthDay;
        const size_t m = M.size();
        yield(S);
        size_t k = m;
        for (size_t i = 0; i < m; ++i)
            if (M[i] == dayOfMonth(S)) { k = i; break; }
        PhotoDate d = S;
        for (long long j = 1; j < rule.count && d < U; ++j) {
            const int target = M[size_t((size_t(j) + k) % m)];
            do {
                d = PhotoDateAddDays(d, 1);
                if (rule.interval >= 2 && dayOfMonth(d) == 1) d = PhotoDateAddMonths(d, rule.interval - 1);
                if (d >= U) return;  // a day the months visited never have
            } while (dayOfMonth(d) != target);
            yield(d);
        }
    }

    void yearlyByMonth()
    {
        int32_t year, month, day;
        PhotoDateGetYearMonthDay(S, &year, &month, &day);
        const int32_t startKey = KRCalendarDayKey(S);
        yield(S);
        long long j = 1;
        for (int32_t o = 0; j < rule.count; o += rule.interval) {
            const PhotoDate start = o == 0 ? PhotoDateFromYearMonthDay(year, month, 1) : PhotoDateFromYearMonthDay(year + o, 1, 1);
            if (!(start < U)) break;
            for (int byMonth : rule.byMonth) {
                if (j >= rule.count) break;
                std::vector<PhotoDate> candidates;
                if (!rule.hasByDay) candidates.push_back(PhotoDateFromYearMonthDay(year + o, byMonth, day));
                else
                    for (const std::string &entry : rule.byDay)
                        candidates.push_back(KRCalendarData::_photoDateFromDaySpec(entry, PhotoDateFromYearMonthDay(year + o, byMonth, 1)));
                for (PhotoDate c : candidates)
                    if (KRCalendarDayKey(c) != startKey && c < U) yield(c), ++j;
            }
        }
    }

    void run()
    {
        const int32_t I = rule.interval;
        auto same = [](PhotoDate d) { return d; };
        if (rule.freq == "DAILY")
            simple([I](PhotoDate d) { return PhotoDateAddDays(d, I); }, same, false);
        else if (rule.freq == "WEEKLY" && !rule.hasByDay)
            simple([I](PhotoDate d) { return PhotoDateAddDays(d, 7 * I); }, same, true);
        else if (rule.freq == "WEEKLY")
            weeklyByDay();
        else if (rule.freq == "MONTHLY" && rule.hasByDay) {
            const std::string first = rule.byDay[0];
            simple([I](PhotoDate d) { return PhotoDateAddMonths(d, I); },
                   [&first](PhotoDate next) { return KRCalendarData::_photoDateFromDaySpec(first, next); }, true);
        } else if (rule.freq == "MONTHLY" && rule.hasByMonthDay)
            monthlyByMonthDay();
        else if (rule.freq == "MONTHLY")
            simple([I](PhotoDate d) { return PhotoDateAddMonths(d, I); }, same, true);
        else if (rule.freq == "YEARLY" && !rule.hasByMonth)
            simple([I](PhotoDate d) { return PhotoDateAddYears(d, I); }, same, true);
        else if (rule.freq == "YEARLY")
            yearlyByMonth();
    }
};

// A list of BYDAY entries or month days with an empty entry would
// search for a day that never comes.
bool ruleIsUsable(const RecurrenceRule &rule)
{
    for (const std::string &entry : rule.byDay)
        if (entry.empty()) return false;
    return !(rule.hasByMonth && rule.byMonth.empty());
}

// ---- Subscribed calendars
size_t collect(char *bytes, size_t size, size_t count, void *user)
{
    auto *body = static_cast<std::string *>(user);
    const size_t n = size * count;
    if (body->size() + n > KRCalendarData::kMaxSubscribedBytes) return 0;  // too large: abort
    body->append(bytes, n);
    return n;
}

Ref<NSString> localized(const char *key)
{
    return StringUtil::localizedString(NSString::stringWithUTF8String(key));
}

}  // namespace

// ---- Class side

NSClass *KRCalendarData::classForOS()
{
    return CalendarStoreLoader::isCalendarStoreAvailable() ? KRCalendarDataLeopard::classObject()
                                                           : KRCalendarData::classObject();
}

Ref<KRCalendarData> KRCalendarData::initWithCalendarReferences(const Ref<NSArray> &references, NSClass *cls)
{
    Ref<KRCalendarData> data = kr_cast<KRCalendarData>((cls ? cls : classForOS())->createInstance());
    if (data) data->setCalendarReferences(references);
    return data;
}

Ref<NSString> KRCalendarData::calendarRootPath()
{
    return CalendarStoreLoader::calendarsFolder();
}

void KRCalendarData::setNeedRefresh()
{
    localCalendars().needRefresh = true;
}

Ref<NSDictionary> KRCalendarData::findLocalCalendars()
{
    LocalCalendarTable &shared = localCalendars();
    if (shared.table && !shared.needRefresh) return shared.table;
    shared.needRefresh = false;
    shared.table = NSMutableDictionary::dictionary();
    if (classForOS() == KRCalendarDataLeopard::classObject()) {
        Ref<CalCalendarStore> store = CalCalendarStore::defaultCalendarStore();
        Ref<NSArray> calendars = store ? store->calendars() : NSArray::array();
        for (const id &object : *calendars)
                if (auto calendar = kr_cast<CalCalendar>(object); calendar && calendar->title())
                    shared.table->setObject(calendar->uid(), calendar->title());
        return shared.table;
    }
    std::vector<std::string> names;
    kr::fs::listDirectory(calendarRootPath()->fileSystemRepresentation(), names);
    std::sort(names.begin(), names.end());
    for (const std::string &file : names) {
        Ref<NSString> name = NSString::stringWithUTF8String(file);
        if (name->pathExtension()->isEqualToString("ics"_ns))
            shared.table->setObject(name, name->stringByDeletingPathExtension());
    }
    return shared.table;
}

Ref<NSArray> KRCalendarData::localCalendarNames()
{
    Ref<NSMutableArray> names = NSMutableArray::arrayWithArray(findLocalCalendars()->allKeys());
    names->sortUsingComparator([](const id &a, const id &b) {
        return kr_cast<NSString>(a)->caseInsensitiveCompare(kr_cast<NSString>(b));
    });
    return names;
}

Ref<NSString> KRCalendarData::relativePathForCalendarNamed(const Ref<NSString> &name)
{
    return kr_cast<NSString>(findLocalCalendars()->objectForKey(name));
}

// ---- Period

void KRCalendarData::setStartDate(const Ref<NSDate> &date)
{
    const bool same = date && _startDate ? date->isEqualToDate(_startDate) : date == _startDate;
    if (same) return;
    _startDate = date;
    setNeedRefresh();
}

void KRCalendarData::setEndDate(const Ref<NSDate> &date)
{
    const bool same = date && _endDate ? date->isEqualToDate(_endDate) : date == _endDate;
    if (same) return;
    _endDate = date;
    setNeedRefresh();
}

void KRCalendarData::setStartDate(PhotoDate date, int32_t months)
{
    int32_t y, m, d;
    PhotoDateGetYearMonthDay(date, &y, &m, &d);
    Ref<NSTimeZone> zone = NSTimeZone::defaultTimeZone();
    setStartDate(NSCalendarDate::dateWithYear(y, unsigned(m), unsigned(d), 0, 0, 0, zone));
    PhotoDate last = PhotoDateAddDays(PhotoDateFromYearMonthDay(y, m + months, d), -1);
    PhotoDateGetYearMonthDay(last, &y, &m, &d);
    setEndDate(NSCalendarDate::dateWithYear(y, unsigned(m), unsigned(d), 23, 59, 59, zone));
}

// ---- Sources

void KRCalendarData::setHolidayCalendar(const Ref<NSString> &reference)
{
    mHolidayCalendar = reference;
}

void KRCalendarData::setCalendarReferences(const Ref<NSArray> &references)
{
    mCalendarReferences = NSMutableArray::arrayWithArray(references);
    mEventDictionary.reset();
}

bool KRCalendarData::addCalendarReference(const Ref<NSString> &reference)
{
    if (!reference || mCalendarReferences->containsObject(reference)) return false;
    mCalendarReferences->addObject(reference);
    mEventDictionary.reset();
    return true;
}

void KRCalendarData::removeCalendarReference(const Ref<NSString> &reference)
{
    if (!reference || !mCalendarReferences->containsObject(reference)) return;
    mCalendarReferences->removeObject(reference);
    mEventDictionary.reset();
}

void KRCalendarData::updateFromSource()
{
    mEventDictionary.reset();
    mBirthdayDictionary.reset();
    _reassembleEventData();
}

// ---- Answers

void KRCalendarData::_addTexts(std::map<int32_t, std::vector<Ref<NSString>>> &table, int32_t key,
                               NSMutableArray *out) const
{
    if (auto found = table.find(key); found != table.end())
        for (const Ref<NSString> &text : found->second) out->addObject(text);
}

Ref<NSArray> KRCalendarData::eventsForPhotoDate(PhotoDate date, bool includingBirthdays)
{
    if (includingBirthdays && !mBirthdayDictionary) _retrieveBirthdayData();
    if (!mEventDictionary) _reassembleEventData();
    Ref<NSMutableArray> texts = NSMutableArray::array();
    if (includingBirthdays) {
        int32_t y, m, d;
        PhotoDateGetYearMonthDay(date, &y, &m, &d);
        _addTexts(*mBirthdayDictionary, KRCalendarBirthdayKey(m, d), texts.get());
        if (m == 2 && d == 28 && DaysInMonth(y, 2) == 28)
            _addTexts(*mBirthdayDictionary, KRCalendarBirthdayKey(2, 29), texts.get());
    }
    _addTexts(*mEventDictionary, KRCalendarDayKey(date), texts.get());
    return texts;
}

void KRCalendarData::_reassembleEventData()
{
    mEventDictionary.emplace();
    if (mHolidayCalendar) _parseCalendarWithReference(mHolidayCalendar);
    Ref<NSArray> references = NSArray::arrayWithArray(mCalendarReferences);
    for (const id &reference : *references)
        if (auto text = kr_cast<NSString>(reference)) _parseCalendarWithReference(text);
}

void KRCalendarData::_retrieveBirthdayData()
{
    mBirthdayDictionary.emplace();
    Ref<ABAddressBook> book = ABAddressBook::sharedAddressBook();
    const bool firstNameFirst = book->defaultNameOrdering() != kABLastNameFirst;
    Ref<NSTimeZone> utc = NSTimeZone::timeZoneWithName("UTC"_ns);
    Ref<NSArray> people = book->people();
    for (const id &object : *people) {
        auto person = kr_cast<ABPerson>(object);
        auto birthday = person ? kr_cast<NSDate>(person->valueForProperty(kABBirthdayProperty)) : nullptr;
        if (!birthday) continue;
        auto first = kr_cast<NSString>(person->valueForProperty(kABFirstNameProperty));
        auto last = kr_cast<NSString>(person->valueForProperty(kABLastNameProperty));
        auto suffix = kr_cast<NSString>(person->valueForProperty(kABSuffixProperty));
        Ref<NSString> part1 = firstNameFirst ? first : last, part2 = firstNameFirst ? last : first;
        if (part1 && !part1->length()) part1 = nullptr;
        if (part2 && !part2->length()) part2 = nullptr;
        Ref<NSMutableString> name = NSMutableString::string();
        if (part1) name->appendString(part1);
        if (part1 && part2) name->appendString(" "_ns);
        if (part2) name->appendString(part2);
        if (suffix && suffix->length()) name->appendFormat(" %@", suffix);
        Ref<NSString> format = localized(name->hasSuffix("s"_ns) ? "CALBirthdayAlternateFormatString" : "CALBirthdayFormatString");
        Ref<NSCalendarDate> day = NSCalendarDate::dateWithDate(birthday, nullptr, utc);
        const int32_t key = KRCalendarBirthdayKey(int32_t(day->monthOfYear()), int32_t(day->dayOfMonth()));
        (*mBirthdayDictionary)[key].push_back(NSString::stringWithFormat(format, name));
    }
}

// ---- Reading a source

void KRCalendarData::_parseCalendarWithReference(const Ref<NSString> &reference)
{
    if (reference->hasPrefix("http:"_ns)) return _parseSubscribedCalendar(reference);
    std::string text;
    if (readFileInside(calendarRootPath()->fileSystemRepresentation(), reference->fileSystemRepresentation(), text))
        _parseCalendarText(text);
}

void KRCalendarData::_parseSubscribedCalendar(const Ref<NSString> &reference)
{
    Ref<NSString> text = _fetchSubscribedCalendar(reference);
    if (!text) {
        NSRunAlertPanel(localized("CALNetworkCalendarErrorTitle"), localized("CALNetworkCalendarError"),
                        localized("OK"), nullptr, nullptr);
        return;
    }
    _parseCalendarText(text->UTF8String());
}

Ref<NSString> KRCalendarData::_fetchSubscribedCalendar(const Ref<NSString> &address)
{
    if (!address || !address->hasPrefix("http:"_ns)) return nullptr;
    std::unique_ptr<CURL, void (*)(CURL *)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return nullptr;
    std::string body;
    const std::string url = address->UTF8String();
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, kTotalSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxSubscribedBytes));
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl.get()) != CURLE_OK || body.empty()) return nullptr;
    Ref<NSString> text = NSString::stringWithBytes(body.data(), body.size(), NSUTF8StringEncoding);
    return text && text->length() ? text : nullptr;
}

// ---- The iCalendar reader

PhotoDate KRCalendarData::_parseDateString(const std::string &text)
{
    if (text.size() < 8) return kPhotoDateMissing;
    PhotoDate date = PhotoDateFromYearMonthDay(intOf(text.substr(0, 4)), intOf(text.substr(4, 2)), intOf(text.substr(6, 2)));
    if (text.size() >= 15)
        date += PhotoDateTimeOfDay(intOf(text.substr(9, 2)), intOf(text.substr(11, 2)), intOf(text.substr(13, 2)));
    return date;
}

void KRCalendarData::_parseCalendarText(const std::string &input)
{
    std::string text = replaceAll(input, "\r ", "");
    text = replaceAll(text, "\r\n ", "");
    text = replaceAll(text, "\n ", "");
    const bool lineFeeds = beginsWith(text, "BEGIN:VCALENDAR\n");
    for (const std::string &line : split(text, lineFeeds ? "\n" : "\r\n")) _parseLine(line);
}

void KRCalendarData::_parseLine(const std::string &line)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    const std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    if (name == "BEGIN" && value == "VEVENT") {
        mCurrentRecord = nullptr;
    } else if (name == "SUMMARY") {
        std::string summary = replaceAll(value, "\\,", ",");
        summary = replaceAll(summary, "\\;", ";");
        mCurrentRecord = NSString::stringWithUTF8String(replaceAll(summary, "\\\\", "\\"));
    } else if (beginsWith(name, "DTSTART")) {
        mCurrentStartDate = _parseDateString(value);
        mCurrentEndDate = mCurrentStartDate == kPhotoDateMissing ? kPhotoDateMissing : mCurrentStartDate + 60 * kPhotoDateOneSecond;
    } else if (beginsWith(name, "DTEND")) {
        mCurrentEndDate = _parseDateString(value);
    } else if (name == "RRULE") {
        mCurrentRecurrenceRule = NSString::stringWithUTF8String(value);
    } else if (name == "END" && value == "VEVENT") {
        _enterCurrentEvent();
        mCurrentRecurrenceRule = nullptr;
        mCurrentRecord = nullptr;
    }
}

PhotoDate KRCalendarData::_searchLimit() const
{
    const PhotoDate end = _endDate ? PhotoDateFromDate(_endDate) : kPhotoDateMissing;
    const PhotoDate from = end == kPhotoDateMissing ? PhotoDateNow() : end;
    return PhotoDateAddYears(from, 10) + PhotoDateFractionOfDay(from);
}

PhotoDate KRCalendarData::_searchStart() const
{
    const PhotoDate start = PhotoDateFromDate(_startDate);
    return start == kPhotoDateMissing ? start : PhotoDateAddYears(start, -10);
}

void KRCalendarData::_enterCurrentEvent()
{
    if (mCurrentStartDate == kPhotoDateMissing || !std::isfinite(mCurrentStartDate)) return;
    if (mCurrentRecurrenceRule) {
        const int32_t first = KRCalendarDayKey(_searchStart());
        for (int32_t key : _parseRecurrenceRule(mCurrentStartDate))
            if (key >= first) _addCurrentRecordWithKey(key);
        return;
    }
    if (mCurrentEndDate == kPhotoDateMissing || !std::isfinite(mCurrentEndDate)) return;
    _addCurrentRecordFrom(mCurrentStartDate, mCurrentEndDate);
}

// A BYDAY entry ("MO", "2TU", "+1WE", "-1FR") within the month of `date`.
PhotoDate KRCalendarData::_photoDateFromDaySpec(const std::string &entry, PhotoDate date)
{
    const int32_t weekday = weekdayOfByDay(entry);
    if (beginsWith(entry, "-")) return PhotoDateNthWeekdayOfMonth(date, weekday, -1);
    const int ordinal = beginsWith(entry, "+") ? intOf(entry.substr(1, 2)) : intOf(entry.substr(0, 1));
    return PhotoDateNthWeekdayOfMonth(date, weekday, ordinal);
}

void KRCalendarData::_addCurrentRecordFrom(PhotoDate start, PhotoDate end)
{
    if (end == start) end = start + 1;
    end = std::min(end, _searchLimit());
    // Days before the search start are skipped whole, so the days entered
    // keep the start's time of day.
    const PhotoDate first = start + std::max(0.0, std::ceil(_searchStart() - start));
    for (PhotoDate d = first; d < end; d += 1) _addCurrentRecordWithKey(KRCalendarDayKey(d));
}

std::vector<int32_t> KRCalendarData::_parseRecurrenceRule(PhotoDate start) const
{
    if (!mCurrentRecurrenceRule) return {};
    const RecurrenceRule rule = parseRule(mCurrentRecurrenceRule->UTF8String());
    if (!ruleIsUsable(rule)) return {};
    const PhotoDate until = rule.hasUntil ? rule.until : PhotoDateAddYears(PhotoDateNow(), 10);
    Expansion expansion{rule, start, std::min(until, _searchLimit()), {}};
    expansion.run();
    return expansion.keys;
}

void KRCalendarData::_addCurrentRecordWithKey(int32_t key)
{
    if (!mCurrentRecord || !mEventDictionary) return;
    Ref<NSString> text = mCurrentRecord;
    const NSRange cut = text->rangeOfString("\\n"_ns);
    if (cut.location != NSNotFound) text = text->substringToIndex(cut.location);
    (*mEventDictionary)[key].push_back(text);
}

// ---- Through the calendar store

void KRCalendarDataLeopard::_parseCalendarWithReference(const Ref<NSString> &reference)
{
    if (reference->hasPrefix("http:"_ns)) return _parseSubscribedCalendar(reference);
    Ref<NSString> uid = reference;
    const NSRange marker = reference->rangeOfString(".calendar/corestorage.ics"_ns);
    if (marker.location != NSNotFound) uid = reference->substringToIndex(marker.location)->lastPathComponent();
    Ref<CalCalendarStore> store = CalCalendarStore::defaultCalendarStore();
    if (!store) return;
    Ref<CalCalendar> calendar;
    Ref<NSArray> calendars = store->calendars();
    for (const id &object : *calendars)
        if (auto c = kr_cast<CalCalendar>(object); c && c->uid() && c->uid()->isEqualToString(uid)) calendar = c;
    if (!calendar) return;
    Ref<NSDate> start = startDate(), end = endDate();
    if (!start || !end) {
        Ref<NSTimeZone> zone = NSTimeZone::defaultTimeZone();
        const NSInteger year = NSCalendarDate::calendarDate()->yearOfCommonEra();
        start = NSCalendarDate::dateWithYear(year, 1, 1, 0, 0, 0, zone);
        end = NSCalendarDate::dateWithYear(year, 12, 31, 23, 59, 59, zone);
    }
    Ref<NSArray> events = store->eventsWithStartDate(start, end, NSArray::arrayWithObject(calendar));
    for (const id &object : *events) {
        auto event = kr_cast<CalEvent>(object);
        if (!event || !event->startDate() || !event->endDate()) continue;
        mCurrentRecord = event->title();
        mCurrentStartDate = PhotoDateFromAbsoluteTime(event->startDate()->timeIntervalSinceReferenceDate(), NSTimeZone::systemTimeZone());
        mCurrentEndDate = PhotoDateFromAbsoluteTime(event->endDate()->timeIntervalSinceReferenceDate(), NSTimeZone::systemTimeZone());
        if (mCurrentStartDate != kPhotoDateMissing && mCurrentEndDate != kPhotoDateMissing)
            _addCurrentRecordFrom(mCurrentStartDate, mCurrentEndDate);
    }
    mCurrentRecord = nullptr;
}
