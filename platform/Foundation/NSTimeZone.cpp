#include "platform/Foundation/NSTimeZone.h"

#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSString.h"

#include <unicode/basictz.h>
#include <unicode/simpletz.h>
#include <unicode/tztrans.h>
#include <unicode/timezone.h>
#include <unicode/ucal.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

KR_DEFINE_CLASS(NSTimeZone, NSObject)

namespace {
icu::TimeZone *zoneOf(void *p) { return static_cast<icu::TimeZone *>(p); }

UDate toUDate(NSTimeInterval sinceReferenceDate) {
    return (sinceReferenceDate + NSTimeIntervalSince1970) * 1000.0;
}

std::string utf8(const icu::UnicodeString &u) {
    std::string s;
    u.toUTF8String(s);
    return s;
}

struct ZoneState {
    std::mutex lock;
    Ref<NSTimeZone> system;
    Ref<NSTimeZone> defaultZone;
};
ZoneState &zoneState() {
    static ZoneState *state = new ZoneState;  // lives for the process
    return *state;
}

// The zones made by name and by offset, kept while there are few.
constexpr std::size_t kMostSharedZones = 256;
struct SharedZones {
    std::mutex lock;
    std::unordered_map<std::u16string, Ref<NSTimeZone>> named;
    std::unordered_map<NSInteger, Ref<NSTimeZone>> fixed;
};
SharedZones &sharedZones() {
    static SharedZones *zones = new SharedZones;  // lives for the process
    return *zones;
}
// Whether a zone keeps one offset for ever ("GMT", "UTC", "Etc/GMT+5"): no
// transition at all and no daylight saving; *seconds: that offset.
bool hasOneOffset(const icu::TimeZone &zone, NSInteger *seconds) {
    const auto *basic = dynamic_cast<const icu::BasicTimeZone *>(&zone);
    icu::TimeZoneTransition transition;
    if (!basic || zone.useDaylightTime() || basic->getNextTransition(-1.0e300, true, transition)) return false;
    UErrorCode err = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    zone.getOffset(0.0, false, raw, dst, err);
    if (U_FAILURE(err)) return false;
    *seconds = (raw + dst) / 1000;
    return true;
}

template <class Key, class Make>
Ref<NSTimeZone> shared(std::unordered_map<Key, Ref<NSTimeZone>> &made, const Key &key, Make make) {
    SharedZones &zones = sharedZones();
    {
        std::lock_guard<std::mutex> g(zones.lock);
        auto found = made.find(key);
        if (found != made.end()) return found->second;
    }
    Ref<NSTimeZone> zone = make();
    if (!zone) return zone;
    std::lock_guard<std::mutex> g(zones.lock);
    if (made.size() >= kMostSharedZones) return zone;
    return made.emplace(key, zone).first->second;
}
}  // namespace

NSTimeZone::NSTimeZone() : mZone(icu::TimeZone::getGMT()->clone()) {}

NSTimeZone::~NSTimeZone() { delete zoneOf(mZone); }

Ref<NSTimeZone> NSTimeZone::systemTimeZone() {
    ZoneState &s = zoneState();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.system) {
        auto z = makeRef<NSTimeZone>();
        delete zoneOf(z->mZone);
        z->mZone = icu::TimeZone::detectHostTimeZone();
        s.system = z;
    }
    return s.system;
}

void NSTimeZone::resetSystemTimeZone() {
    ZoneState &s = zoneState();
    std::lock_guard<std::mutex> g(s.lock);
    s.system = nullptr;
}

Ref<NSTimeZone> NSTimeZone::defaultTimeZone() {
    {
        ZoneState &s = zoneState();
        std::lock_guard<std::mutex> g(s.lock);
        if (s.defaultZone) return s.defaultZone;
    }
    return systemTimeZone();
}

void NSTimeZone::setDefaultTimeZone(const Ref<NSTimeZone> &zone) {
    ZoneState &s = zoneState();
    std::lock_guard<std::mutex> g(s.lock);
    s.defaultZone = zone;
}

Ref<NSTimeZone> NSTimeZone::timeZoneWithName(const Ref<NSString> &name) {
    if (!name || name->length() == 0) return nullptr;
    return shared(sharedZones().named, name->utf16(), [&]() -> Ref<NSTimeZone> {
        icu::UnicodeString id(reinterpret_cast<const UChar *>(name->utf16().data()), static_cast<int32_t>(name->length()));
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
        icu::UnicodeString got;
        zone->getID(got);
        // ICU answers "Etc/Unknown" for names it does not know.
        if (got == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID, -1, US_INV)) return nullptr;
        NSInteger fixedSeconds = 0;
        const bool fixed = hasOneOffset(*zone, &fixedSeconds);
        auto made = Ref<NSTimeZone>(new NSTimeZone(zone.release()));
        made->mFixed = fixed;
        made->mFixedSeconds = fixedSeconds;
        return made;
    });
}

namespace {
// The abbreviations read as zones, and the zone each names.
struct Abbreviation {
    std::u16string_view abbr;
    const char *name;
};
constexpr Abbreviation kAbbreviations[] = {
    {u"GMT", "GMT"}, {u"UTC", "UTC"}, {u"PST", "America/Los_Angeles"}, {u"PDT", "America/Los_Angeles"},
    {u"MST", "America/Denver"}, {u"MDT", "America/Denver"}, {u"CST", "America/Chicago"},
    {u"CDT", "America/Chicago"}, {u"EST", "America/New_York"}, {u"EDT", "America/New_York"},
    {u"CET", "Europe/Paris"}, {u"CEST", "Europe/Paris"}, {u"BST", "Europe/London"},
    {u"JST", "Asia/Tokyo"}, {u"HST", "Pacific/Honolulu"}, {u"AKST", "America/Anchorage"}};
constexpr std::size_t kAbbreviationCount = sizeof kAbbreviations / sizeof kAbbreviations[0];

// Each abbreviation's zone, looked up by name the first time it is asked for.
struct AbbreviatedZones {
    std::mutex lock;
    Ref<NSTimeZone> zones[kAbbreviationCount];
};
AbbreviatedZones &abbreviatedZones() {
    static AbbreviatedZones *zones = new AbbreviatedZones;  // lives for the process
    return *zones;
}
}  // namespace

Ref<NSTimeZone> NSTimeZone::timeZoneWithAbbreviation(const Ref<NSString> &abbreviation) {
    return abbreviation ? timeZoneWithAbbreviation(std::u16string_view(abbreviation->utf16())) : nullptr;
}

Ref<NSTimeZone> NSTimeZone::timeZoneWithAbbreviation(std::u16string_view a) {
    for (std::size_t i = 0; i < kAbbreviationCount; ++i) {
        if (a != kAbbreviations[i].abbr) continue;
        AbbreviatedZones &made = abbreviatedZones();
        {
            std::lock_guard<std::mutex> g(made.lock);
            if (made.zones[i]) return made.zones[i];
        }
        Ref<NSTimeZone> zone = timeZoneWithName(NSString::stringWithUTF8String(kAbbreviations[i].name));
        std::lock_guard<std::mutex> g(made.lock);
        if (!made.zones[i]) made.zones[i] = zone;
        return made.zones[i];
    }
    return nullptr;
}

Ref<NSTimeZone> NSTimeZone::timeZoneForSecondsFromGMT(NSInteger seconds) {
    if (seconds < -18 * 3600 || seconds > 18 * 3600) return nullptr;
    return shared(sharedZones().fixed, seconds, [&] {
        NSInteger a = std::labs(seconds);
        char name[32];
        if (a % 60)
            std::snprintf(name, sizeof name, "GMT%c%02ld:%02ld:%02ld", seconds < 0 ? '-' : '+', a / 3600, (a / 60) % 60,
                          a % 60);
        else
            std::snprintf(name, sizeof name, "GMT%c%02ld%02ld", seconds < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
        auto z = Ref<NSTimeZone>(new NSTimeZone(
            new icu::SimpleTimeZone(static_cast<int32_t>(seconds * 1000), icu::UnicodeString(name, -1, US_INV))));
        z->mFixed = true;
        z->mFixedSeconds = seconds;
        return z;
    });
}

Ref<NSString> NSTimeZone::name() const {
    icu::UnicodeString id;
    zoneOf(mZone)->getID(id);
    return NSString::stringWithUTF8String(utf8(id));
}

Ref<NSString> NSTimeZone::abbreviation() const { return abbreviationForDate(NSDate::date()); }

Ref<NSString> NSTimeZone::abbreviationForDate(const Ref<NSDate> &date) const {
    NSTimeInterval t = date ? date->timeIntervalSinceReferenceDate() : NSDate::currentTime();
    NSInteger offset = secondsFromGMTForTimeInterval(t);
    bool dst = daylightSavingTimeOffsetForDate(date ? date : NSDate::date()) != 0;
    icu::UnicodeString shortName;
    zoneOf(mZone)->getDisplayName(dst, icu::TimeZone::SHORT, icu::Locale("en_US"), shortName);
    std::string s = utf8(shortName);
    // ICU writes "GMT+1" style names for zones without a common short name.
    if (!s.empty() && s.compare(0, 3, "GMT") != 0 && s.compare(0, 3, "UTC") != 0) return NSString::stringWithUTF8String(s);
    if (offset == 0) return "GMT"_ns;
    NSInteger a = std::labs(offset);
    char buf[24];
    if ((a / 60) % 60)
        std::snprintf(buf, sizeof buf, "GMT%c%ld:%02ld", offset < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
    else
        std::snprintf(buf, sizeof buf, "GMT%c%ld", offset < 0 ? '-' : '+', a / 3600);
    return NSString::stringWithUTF8String(buf);
}

NSInteger NSTimeZone::secondsFromGMT() const { return secondsFromGMTForTimeInterval(NSDate::currentTime()); }

NSInteger NSTimeZone::secondsFromGMTForDate(const Ref<NSDate> &date) const {
    return secondsFromGMTForTimeInterval(date ? date->timeIntervalSinceReferenceDate() : NSDate::currentTime());
}

NSInteger NSTimeZone::secondsFromGMTForTimeInterval(NSTimeInterval sinceReferenceDate) const {
    // Within the calendar's range a fixed zone's offset is its only one;
    // beyond it ICU says what it says.
    if (mFixed && std::fabs(sinceReferenceDate) <= 4.7e13) return mFixedSeconds;
    UErrorCode err = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    zoneOf(mZone)->getOffset(toUDate(sinceReferenceDate), false, raw, dst, err);
    if (U_FAILURE(err)) return 0;
    return (raw + dst) / 1000;
}

bool NSTimeZone::isDaylightSavingTime() const { return isDaylightSavingTimeForDate(NSDate::date()); }

bool NSTimeZone::isDaylightSavingTimeForDate(const Ref<NSDate> &date) const {
    return daylightSavingTimeOffsetForDate(date) != 0;
}

NSTimeInterval NSTimeZone::daylightSavingTimeOffsetForDate(const Ref<NSDate> &date) const {
    UErrorCode err = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    NSTimeInterval t = date ? date->timeIntervalSinceReferenceDate() : NSDate::currentTime();
    zoneOf(mZone)->getOffset(toUDate(t), false, raw, dst, err);
    return U_FAILURE(err) ? 0 : dst / 1000.0;
}

bool NSTimeZone::isEqualToTimeZone(const Ref<NSTimeZone> &other) const {
    return other && (*zoneOf(mZone) == *zoneOf(other->mZone));
}

bool NSTimeZone::isEqual(const id &other) const {
    auto z = kr_cast<NSTimeZone>(other);
    return z && isEqualToTimeZone(z);
}

NSUInteger NSTimeZone::hash() const { return name()->hash(); }

Ref<NSString> NSTimeZone::description() const {
    return NSString::stringWithFormat("%@ (%@) offset %ld", name(), abbreviation(), secondsFromGMT());
}

id NSTimeZone::copyWithZone(void *) const { return self(); }
