#include "platform/Foundation/NSCalendarDate.h"

#include "platform/Foundation/NSException.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>

KR_DEFINE_CLASS(NSCalendarDate, NSDate)

namespace {
const char *const kDefaultFormat = "%Y-%m-%d %H:%M:%S %z";
const char *const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kMonthLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char *const kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kDayLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr long long kReferenceDay = 11323;  // 2001-01-01 in days since 1970-01-01

// Proleptic Gregorian calendar arithmetic on day numbers since 1970-01-01.
long long daysFromCivil(long long y, long long m, long long d) {
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(long long z, long long &y, int &m, int &d) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y += (m <= 2);
}

int daysInMonth(long long y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

Ref<NSTimeZone> zoneOrDefault(const Ref<NSTimeZone> &zone) { return zone ? zone : NSTimeZone::defaultTimeZone(); }

// Dates far outside any calendar are clamped so that the arithmetic stays
// defined (about +/- 1.5 million years).
NSTimeInterval clampTime(NSTimeInterval t) {
    if (std::isnan(t)) return 0;
    return std::max(-4.7e13, std::min(t, 4.7e13));
}
}  // namespace

kr::CalendarFields kr::calendarFields(NSTimeInterval t, const Ref<NSTimeZone> &zoneIn) {
    Ref<NSTimeZone> zone = zoneOrDefault(zoneIn);
    t = clampTime(t);
    CalendarFields f;
    f.gmtOffset = static_cast<int>(zone->secondsFromGMTForTimeInterval(t));
    double local = t + f.gmtOffset;
    double dayFloor = std::floor(local / 86400.0);
    long long days = static_cast<long long>(dayFloor);
    double secs = local - dayFloor * 86400.0;
    long long ms = static_cast<long long>(std::floor(secs * 1000.0 + 0.5));
    if (ms >= 86400000) {
        ms -= 86400000;
        ++days;
    }
    long long epochDays = days + kReferenceDay;
    long long y;
    civilFromDays(epochDays, y, f.month, f.day);
    f.year = static_cast<int>(y);
    f.hour = static_cast<int>(ms / 3600000);
    f.minute = static_cast<int>((ms / 60000) % 60);
    f.second = static_cast<int>((ms / 1000) % 60);
    f.millisecond = static_cast<int>(ms % 1000);
    f.dayOfWeek = static_cast<int>(((epochDays % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    f.dayOfYear = static_cast<int>(epochDays - daysFromCivil(y, 1, 1) + 1);
    return f;
}

NSTimeInterval kr::timeIntervalFromFields(const CalendarFields &f, const Ref<NSTimeZone> &zoneIn) {
    Ref<NSTimeZone> zone = zoneOrDefault(zoneIn);
    long long y = f.year;
    long long m = f.month - 1;
    y += m >= 0 ? m / 12 : -((11 - m) / 12);
    m = ((m % 12) + 12) % 12;
    long long days = daysFromCivil(y, m + 1, 1) + (f.day - 1) - kReferenceDay;
    double local = static_cast<double>(days) * 86400.0 + f.hour * 3600.0 + f.minute * 60.0 + f.second +
                   f.millisecond / 1000.0;
    // The zone offset at the wanted local time: two rounds settle it, also
    // next to daylight-saving changes.
    double t = local - static_cast<double>(zone->secondsFromGMTForTimeInterval(local));
    t = local - static_cast<double>(zone->secondsFromGMTForTimeInterval(t));
    return t;
}

Ref<NSString> kr::formatCalendarDate(NSTimeInterval t, const Ref<NSString> &formatIn, const Ref<NSTimeZone> &zoneIn) {
    Ref<NSTimeZone> zone = zoneOrDefault(zoneIn);
    const std::u16string format = formatIn ? formatIn->utf16() : kr::utf8ToUtf16(kDefaultFormat);
    CalendarFields f = calendarFields(t, zone);
    std::u16string out;
    char buf[64];
    auto put = [&](const char *s) { out += kr::utf8ToUtf16(s); };
    for (std::size_t i = 0; i < format.size(); ++i) {
        char16_t c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out.push_back(c);
            continue;
        }
        char16_t d = format[++i];
        switch (d) {
        case '%': out.push_back('%'); break;
        case 'a': put(kDayShort[f.dayOfWeek]); break;
        case 'A': put(kDayLong[f.dayOfWeek]); break;
        case 'b': case 'h': put(kMonthShort[f.month - 1]); break;
        case 'B': put(kMonthLong[f.month - 1]); break;
        case 'c': out += formatCalendarDate(t, "%a %b %d %H:%M:%S %Z %Y"_ns, zone)->utf16(); break;
        case 'x': out += formatCalendarDate(t, "%m/%d/%y"_ns, zone)->utf16(); break;
        case 'X': out += formatCalendarDate(t, "%H:%M:%S"_ns, zone)->utf16(); break;
        case 'd': std::snprintf(buf, sizeof buf, "%02d", f.day); put(buf); break;
        case 'e': std::snprintf(buf, sizeof buf, "%d", f.day); put(buf); break;
        case 'F': std::snprintf(buf, sizeof buf, "%03d", f.millisecond); put(buf); break;
        case 'H': std::snprintf(buf, sizeof buf, "%02d", f.hour); put(buf); break;
        case 'I': std::snprintf(buf, sizeof buf, "%02d", f.hour % 12 == 0 ? 12 : f.hour % 12); put(buf); break;
        case 'j': std::snprintf(buf, sizeof buf, "%03d", f.dayOfYear); put(buf); break;
        case 'm': std::snprintf(buf, sizeof buf, "%02d", f.month); put(buf); break;
        case 'M': std::snprintf(buf, sizeof buf, "%02d", f.minute); put(buf); break;
        case 'p': put(f.hour < 12 ? "AM" : "PM"); break;
        case 'S': std::snprintf(buf, sizeof buf, "%02d", f.second); put(buf); break;
        case 'w': std::snprintf(buf, sizeof buf, "%d", f.dayOfWeek); put(buf); break;
        case 'y': std::snprintf(buf, sizeof buf, "%02d", ((f.year % 100) + 100) % 100); put(buf); break;
        case 'Y': std::snprintf(buf, sizeof buf, "%d", f.year); put(buf); break;
        case 'Z': out += zone->abbreviationForDate(NSDate::dateWithTimeIntervalSinceReferenceDate(t))->utf16(); break;
        case 'z': {
            int a = std::abs(f.gmtOffset);
            std::snprintf(buf, sizeof buf, "%c%02d%02d", f.gmtOffset < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
            put(buf);
            break;
        }
        default:  // unknown directive: kept as written
            out.push_back('%');
            out.push_back(d);
        }
    }
    return NSString::stringWithUTF16(std::move(out));
}

// ---------------------------------------------------------------------------
// Parsing

namespace {
struct Parser {
    const std::u16string &s;
    std::size_t pos = 0;

    bool number(int maxDigits, int &out, bool allowSign = false) {
        while (pos < s.size() && s[pos] == ' ') ++pos;
        bool neg = false;
        if (allowSign && pos < s.size() && (s[pos] == '-' || s[pos] == '+')) neg = s[pos++] == '-';
        int n = 0;
        long long v = 0;
        while (pos < s.size() && n < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
            v = v * 10 + (s[pos++] - '0');
            ++n;
        }
        if (n == 0) return false;
        out = static_cast<int>(neg ? -v : v);
        return true;
    }

    // Index of the longest name matching at pos (case-insensitive), or -1.
    // Each short name starts its long name and no two short names are
    // alike, so a long name matches only where its own short name does.
    int name(const char *const *longNames, const char *const *shortNames, int count) {
        // The length of the name written at pos, 0 when it is not.
        auto matched = [&](const char *n) -> std::size_t {
            std::size_t k = 0;
            for (; n[k]; ++k) {
                if (pos + k >= s.size()) return 0;
                char16_t c = s[pos + k];
                if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
                char e = n[k];
                if (e >= 'A' && e <= 'Z') e = static_cast<char>(e + 32);
                if (c != static_cast<unsigned char>(e)) return 0;
            }
            return k;
        };
        for (int k = 0; k < count; ++k)
            if (std::size_t length = matched(shortNames[k])) {
                pos += std::max(length, matched(longNames[k]));
                return k;
            }
        return -1;
    }
};
}  // namespace

Ref<NSCalendarDate> NSCalendarDate::dateWithString(const Ref<NSString> &text, const Ref<NSString> &calendarFormat) {
    return dateWithString(text, calendarFormat, id());
}

Ref<NSCalendarDate> NSCalendarDate::dateWithString(const Ref<NSString> &text, const Ref<NSString> &calendarFormat,
                                                   const id &) {
    if (!text) return nullptr;
    static const std::u16string defaultFormat = kr::utf8ToUtf16(kDefaultFormat);
    const std::u16string &format = calendarFormat ? calendarFormat->utf16() : defaultFormat;
    const std::u16string &s = text->utf16();
    Parser p{s};
    kr::CalendarFields f;
    f.year = 2001;
    bool pm = false, havePM = false, twelveHour = false;
    Ref<NSTimeZone> zone;
    int offsetMinutes = 0;
    bool haveOffset = false;
    int ignored = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char16_t c = format[i];
        if (c == ' ' || c == '\t') {
            while (p.pos < s.size() && (s[p.pos] == ' ' || s[p.pos] == '\t')) ++p.pos;
            continue;
        }
        if (c != '%' || i + 1 >= format.size()) {
            if (p.pos >= s.size() || s[p.pos] != c) return nullptr;
            ++p.pos;
            continue;
        }
        char16_t d = format[++i];
        bool ok = true;
        switch (d) {
        case '%': ok = p.pos < s.size() && s[p.pos++] == '%'; break;
        case 'a': case 'A': ok = p.name(kDayLong, kDayShort, 7) >= 0; break;
        case 'b': case 'B': case 'h': {
            int m = p.name(kMonthLong, kMonthShort, 12);
            ok = m >= 0;
            f.month = m + 1;
            break;
        }
        case 'd': case 'e': ok = p.number(2, f.day) && f.day >= 1 && f.day <= 31; break;
        case 'F': ok = p.number(3, f.millisecond); break;
        case 'H': ok = p.number(2, f.hour) && f.hour <= 23; break;
        case 'I': ok = p.number(2, f.hour) && f.hour >= 1 && f.hour <= 12; twelveHour = true; break;
        case 'j': ok = p.number(3, ignored); break;
        case 'm': ok = p.number(2, f.month) && f.month >= 1 && f.month <= 12; break;
        case 'M': ok = p.number(2, f.minute) && f.minute <= 59; break;
        case 'S': ok = p.number(2, f.second) && f.second <= 61; break;
        case 'w': ok = p.number(1, ignored); break;
        case 'y': ok = p.number(2, f.year); f.year += f.year < 70 ? 2000 : 1900; break;
        case 'Y': ok = p.number(4, f.year, true); break;
        case 'p': {
            static const char *const names[] = {"AM", "PM"};
            int k = p.name(names, names, 2);
            ok = k >= 0;
            pm = k == 1;
            havePM = true;
            break;
        }
        case 'z': {
            if (p.pos < s.size() && (s[p.pos] == 'Z' || s[p.pos] == 'z')) { ++p.pos; haveOffset = true; break; }
            if (p.pos >= s.size() || (s[p.pos] != '+' && s[p.pos] != '-')) { ok = false; break; }
            bool neg = s[p.pos++] == '-';
            int hh = 0, mm = 0;
            ok = p.number(2, hh);
            if (ok && p.pos < s.size() && s[p.pos] == ':') ++p.pos;
            if (ok) p.number(2, mm);
            offsetMinutes = (neg ? -1 : 1) * (hh * 60 + mm);
            haveOffset = ok && hh <= 18 && mm <= 59;
            ok = haveOffset;
            break;
        }
        case 'Z': {
            std::size_t start = p.pos;
            while (p.pos < s.size() && (std::isalnum(static_cast<unsigned char>(s[p.pos] < 128 ? s[p.pos] : 0)) ||
                                        s[p.pos] == '/' || s[p.pos] == '_' || s[p.pos] == '+' || s[p.pos] == '-' ||
                                        s[p.pos] == ':'))
                ++p.pos;
            const std::u16string_view w = std::u16string_view(s).substr(start, p.pos - start);
            if (!w.empty() && (w[0] == '+' || w[0] == '-')) {
                // A numeric zone ("+0100", "-05:00") where a name was expected.
                bool neg = w[0] == '-';
                std::u16string digits;
                for (char16_t c : w.substr(1))
                    if (c != ':') digits.push_back(c);
                ok = digits.size() == 4 && std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= '0' && c <= '9'; });
                if (ok) {
                    int hh = (digits[0] - '0') * 10 + (digits[1] - '0'), mm = (digits[2] - '0') * 10 + (digits[3] - '0');
                    ok = hh <= 18 && mm <= 59;
                    if (ok) zone = NSTimeZone::timeZoneForSecondsFromGMT((neg ? -1 : 1) * (hh * 3600 + mm * 60));
                }
                break;
            }
            // Abbreviations are looked up in the text itself; only a zone
            // name needs a string of its own.
            zone = NSTimeZone::timeZoneWithAbbreviation(w);
            if (!zone) zone = NSTimeZone::timeZoneWithName(NSString::stringWithUTF16(std::u16string(w)));
            ok = zone != nullptr;
            break;
        }
        default: ok = false;
        }
        if (!ok) return nullptr;
    }
    while (p.pos < s.size() && (s[p.pos] == ' ' || s[p.pos] == '\t' || s[p.pos] == '\n' || s[p.pos] == '\r')) ++p.pos;
    if (p.pos != s.size()) return nullptr;
    if (twelveHour || havePM) {
        if (f.hour == 12) f.hour = 0;
        if (pm) f.hour += 12;
    }
    if (f.day > daysInMonth(f.year, f.month)) return nullptr;
    if (haveOffset && !zone) zone = NSTimeZone::timeZoneForSecondsFromGMT(offsetMinutes * 60);
    if (!zone) zone = NSTimeZone::defaultTimeZone();
    NSTimeInterval t = kr::timeIntervalFromFields(f, zone);
    auto date = makeRef<NSCalendarDate>(t, zone);
    date->mFormat = calendarFormat;
    return date;
}

// ---------------------------------------------------------------------------
// NSCalendarDate

NSCalendarDate::NSCalendarDate() : NSDate(NSDate::currentTime()), mZone(NSTimeZone::defaultTimeZone()) {}

NSCalendarDate::NSCalendarDate(NSTimeInterval sinceReferenceDate, Ref<NSTimeZone> zone)
    : NSDate(sinceReferenceDate), mZone(zone ? std::move(zone) : NSTimeZone::defaultTimeZone()) {}

Ref<NSCalendarDate> NSCalendarDate::calendarDate() { return makeRef<NSCalendarDate>(); }

Ref<NSCalendarDate> NSCalendarDate::dateWithYear(NSInteger year, unsigned month, unsigned day, unsigned hour,
                                                 unsigned minute, unsigned second, const Ref<NSTimeZone> &zone) {
    kr::CalendarFields f;
    auto clampInt = [](long long v) { return static_cast<int>(std::max<long long>(-2000000, std::min<long long>(v, 2000000))); };
    f.year = clampInt(year);
    f.month = clampInt(month);
    f.day = clampInt(day);
    f.hour = clampInt(hour);
    f.minute = clampInt(minute);
    f.second = clampInt(second);
    Ref<NSTimeZone> z = zoneOrDefault(zone);
    return makeRef<NSCalendarDate>(kr::timeIntervalFromFields(f, z), z);
}

Ref<NSCalendarDate> NSCalendarDate::dateWithDate(const Ref<NSDate> &date, const Ref<NSString> &format,
                                                 const Ref<NSTimeZone> &zone) {
    if (!date) return nullptr;
    auto d = makeRef<NSCalendarDate>(date->timeIntervalSinceReferenceDate(), zone);
    d->mFormat = format;
    return d;
}

NSInteger NSCalendarDate::yearOfCommonEra() const { return kr::calendarFields(mSeconds, mZone).year; }
NSInteger NSCalendarDate::monthOfYear() const { return kr::calendarFields(mSeconds, mZone).month; }
NSInteger NSCalendarDate::dayOfMonth() const { return kr::calendarFields(mSeconds, mZone).day; }
NSInteger NSCalendarDate::dayOfWeek() const { return kr::calendarFields(mSeconds, mZone).dayOfWeek; }
NSInteger NSCalendarDate::dayOfYear() const { return kr::calendarFields(mSeconds, mZone).dayOfYear; }
NSInteger NSCalendarDate::hourOfDay() const { return kr::calendarFields(mSeconds, mZone).hour; }
NSInteger NSCalendarDate::minuteOfHour() const { return kr::calendarFields(mSeconds, mZone).minute; }
NSInteger NSCalendarDate::secondOfMinute() const { return kr::calendarFields(mSeconds, mZone).second; }

NSInteger NSCalendarDate::dayOfCommonEra() const {
    kr::CalendarFields f = kr::calendarFields(mSeconds, mZone);
    return static_cast<NSInteger>(daysFromCivil(f.year, f.month, f.day) - daysFromCivil(1, 1, 1) + 1);
}

Ref<NSCalendarDate> NSCalendarDate::dateByAddingYears(NSInteger years, NSInteger months, NSInteger days, NSInteger hours,
                                                      NSInteger minutes, NSInteger seconds) const {
    kr::CalendarFields f = kr::calendarFields(mSeconds, mZone);
    auto clampInt = [](long long v) { return static_cast<long long>(std::max<long long>(-2000000, std::min<long long>(v, 2000000))); };
    long long totalMonths = static_cast<long long>(f.year) * 12 + (f.month - 1) + clampInt(years) * 12 + clampInt(months);
    long long y = totalMonths >= 0 ? totalMonths / 12 : -((11 - totalMonths) / 12);
    int m = static_cast<int>(totalMonths - y * 12) + 1;
    f.year = static_cast<int>(y);
    f.month = m;
    f.day = std::min(f.day, daysInMonth(y, m));
    // Days, hours, minutes and seconds move on the local clock.
    NSTimeInterval base = kr::timeIntervalFromFields(f, mZone);
    kr::CalendarFields g = kr::calendarFields(base, mZone);
    g.day += static_cast<int>(clampInt(days));
    g.hour += static_cast<int>(clampInt(hours));
    g.minute += static_cast<int>(clampInt(minutes));
    g.second += static_cast<int>(clampInt(seconds));
    auto d = makeRef<NSCalendarDate>(kr::timeIntervalFromFields(g, mZone), mZone);
    d->mFormat = mFormat;
    return d;
}

void NSCalendarDate::setTimeZone(const Ref<NSTimeZone> &zone) { mZone = zoneOrDefault(zone); }

void NSCalendarDate::setCalendarFormat(const Ref<NSString> &format) { mFormat = format ? format->copy() : nullptr; }

Ref<NSString> NSCalendarDate::description() const { return kr::formatCalendarDate(mSeconds, mFormat, mZone); }

Ref<NSString> NSCalendarDate::descriptionWithCalendarFormat(const Ref<NSString> &format) const {
    return kr::formatCalendarDate(mSeconds, format, mZone);
}

id NSCalendarDate::copyWithZone(void *) const {
    auto d = makeRef<NSCalendarDate>(mSeconds, mZone);
    d->mFormat = mFormat;
    return d;
}
