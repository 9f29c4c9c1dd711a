#include "Location/LocationLookup.h"

#include "Location/AddressBookLookup.h"
#include "Location/GoogleAddressXMLParser.h"
#include "Location/LocationCommon.h"
#include "Location/LocationLookupURLs.h"
#include "Utils/PreferenceKeys.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

KR_DEFINE_CLASS(LocationLookup, NSObject)
KR_METHODS(LocationLookup) { cls.addMethod("lookupComplete:", &LocationLookup::lookupComplete); }

namespace {

constexpr size_t kManyAnswers = 10;

std::string textOf(const Ref<NSDictionary> &d, const char *key) {
    auto s = d ? kr_cast<NSString>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return s ? s->UTF8String() : std::string();
}

int accuracyOf(const Ref<NSDictionary> &d) {
    id value = d ? d->objectForKey("Accuracy"_ns) : nullptr;
    if (auto n = kr_cast<NSNumber>(value)) return n->intValue();
    if (auto s = kr_cast<NSString>(value)) return s->intValue();
    return 0;
}

// Characters a query keeps as they are; everything else, "?=&+" among it, is escaped.
constexpr const char *kUnescaped = "-_.!~*'()/,:;@$";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

uint32_t countOf(const std::map<std::string, uint32_t> &counts, const std::string &value) {
    auto found = counts.find(value);
    return value.empty() || found == counts.end() ? 0 : found->second;
}

// The home address shared by every lookup of the process, and whether the address book has none.
std::mutex gHomeLock;
Ref<NSDictionary> gHomeAddress;
bool gHomeUnknown = false;

void setObjectIfAny(const Ref<NSMutableDictionary> &d, const id &value, const char *key) {
    if (value) d->setObject(value, NSString::stringWithUTF8String(key));
}

// Each address gets its formatted strings and its index.
void numberAnswers(const Ref<NSArray> &results) {
    for (NSUInteger index = 0; results && index < results->count(); ++index)
        if (auto address = kr_cast<NSMutableDictionary>(results->objectAtIndex(index))) {
            LocationCommon::addFormattedStringsForAddress(address, false);
            address->setObject(NSString::stringWithFormat("%i", int(index)), "Index"_ns);
        }
}

}  // namespace

LocationLookup::LocationLookup(bool asyncEnabled, std::shared_ptr<GeocodeTransport> transport) {
    if (!asyncEnabled) return;
    m_asyncGeocodeLookup = makeRef<AsyncGeocodeLookup>(std::move(transport));
    m_asyncGeocodeLookup->start();
}

LocationLookup::~LocationLookup() {
    if (m_asyncGeocodeLookup) m_asyncGeocodeLookup->stop();
    if (m_timer) m_timer->invalidate();
}

// ---- The page route

void LocationLookup::_pushRequest(const Ref<NSMutableDictionary> &request) {
    if (!m_timer) {
        Ref<LocationLookup> self(this);  // the queue keeps its lookup until it has run dry
        m_timer = NSTimer::scheduledTimerWithTimeInterval(0.5, true, [self](NSTimer *) { self->_localLookupTimer(); });
        m_queueState = 1;
    }
    m_queue->addObject(request);
}

void LocationLookup::initializeLocalSearch() {
    if (!m_localSearch) m_localSearch = makeRef<GLocalSearch>();
}

void LocationLookup::postPageAnswer(const Ref<NSMutableDictionary> &request, const Ref<NSString> &xml) {
    Ref<NSMutableArray> results = makeRef<GoogleAddressXMLParser>()->parseXMLFromString(xml);
    numberAnswers(results);
    const bool home = textOf(request, "_type") == "home address";
    if (home && results && results->count() > 0) {
        std::lock_guard<std::mutex> hold(gHomeLock);
        gHomeAddress = kr_cast<NSDictionary>(results->objectAtIndex(0));
    }
    auto userInfo = NSMutableDictionary::dictionary();
    setObjectIfAny(userInfo, results, "search results");
    userInfo->setObject("local search"_ns, "search type"_ns);
    userInfo->setObject(request, "_userInfo"_ns);
    NSNotificationCenter::defaultCenter()->postNotificationName(kLocationSearchComplete, request->objectForKey("_object"_ns),
                                                                userInfo);
}

void LocationLookup::_localLookupTimer() {
    initializeLocalSearch();
    if (!m_localSearch || !m_localSearch->isPageLoaded()) return;
    auto request = m_queue->count() ? kr_cast<NSMutableDictionary>(m_queue->objectAtIndex(0)) : nullptr;
    const std::string type = textOf(request, "_type");
    const bool geocode = type == "geocode" || type == "home address";
    auto place = kr_cast<NSString>(request ? request->objectForKey("_place"_ns) : nullptr);
    if (request && m_queueState == 1) {
        if (geocode)
            m_localSearch->doGeocode(place);
        else
            m_localSearch->doLocalSearch(place, kr_cast<NSString>(request->objectForKey("_near"_ns)));
        m_queueState = 2;
    } else if (request) {
        Ref<NSString> xml = geocode ? m_localSearch->doGetGeocodeResult() : m_localSearch->doLocalSearchComplete();
        if (!xml) return;  // no answer yet
        m_queueState = 1;
        m_queue->removeObjectAtIndex(0);
        postPageAnswer(request, xml);
    }
    if (m_queue->count() == 0 && m_timer) {
        m_timer->invalidate();
        m_timer = nullptr;
    }
}

// Requests of other threads are queued on the main thread.
static void onMainThread(std::function<void()> work) {
    if (NSThread::isMainThread())
        work();
    else
        KRPerformOnMainThread(std::move(work), false);
}

void LocationLookup::performGeocodeAddress(const Ref<NSString> &address, const id &object, const id &reference) {
    auto request = NSMutableDictionary::dictionary();
    setObjectIfAny(request, address, "_place");
    setObjectIfAny(request, object, "_object");
    request->setObject("geocode"_ns, "_type"_ns);
    setObjectIfAny(request, object, "caller");
    setObjectIfAny(request, reference, "_referenceObject");
    Ref<LocationLookup> self(this);
    onMainThread([self, request] { self->_pushRequest(request); });
}

void LocationLookup::performLocalSearch(const Ref<NSString> &text, const Ref<NSString> &nearText, const id &object) {
    auto request = NSMutableDictionary::dictionary();
    setObjectIfAny(request, text, "_place");
    setObjectIfAny(request, nearText, "_near");
    setObjectIfAny(request, object, "_object");
    request->setObject("local search"_ns, "_type"_ns);
    setObjectIfAny(request, text, "_queryString");
    Ref<LocationLookup> self(this);
    onMainThread([self, request] { self->_pushRequest(request); });
}

void LocationLookup::performLocalSearch(const Ref<NSString> &text, float nearLat, float nearLng, const id &object,
                                        const id &reference) {
    auto request = NSMutableDictionary::dictionary();
    setObjectIfAny(request, text, "_place");
    request->setObject(NSString::stringWithFormat("%f, %f"_ns, double(nearLat), double(nearLng)), "_near"_ns);
    setObjectIfAny(request, object, "_object");
    request->setObject("local search"_ns, "_type"_ns);
    setObjectIfAny(request, text, "_queryString");
    setObjectIfAny(request, reference, "_referenceObject");
    Ref<LocationLookup> self(this);
    onMainThread([self, request] { self->_pushRequest(request); });
}

Ref<NSArray> LocationLookup::addressBookLookup(const Ref<NSString> &text, bool exactMatch) {
    return makeRef<AddressBookLookup>()->addressBookLookup(text, exactMatch);
}

Ref<NSDictionary> LocationLookup::homeAddress() {
    {
        std::lock_guard<std::mutex> hold(gHomeLock);
        if (gHomeAddress || gHomeUnknown || !PreferenceKeys::reverseGeocodeAllowedToProceed()) return gHomeAddress;
    }
    Ref<NSDictionary> card = makeRef<AddressBookLookup>()->homeAddress();
    auto search = card ? kr_cast<NSString>(card->objectForKey("SearchString"_ns)) : nullptr;
    if (!search || search->length() == 0) {
        std::lock_guard<std::mutex> hold(gHomeLock);
        gHomeUnknown = true;
        return nullptr;
    }
    auto request = NSMutableDictionary::dictionary();
    request->setObject(search, "_place"_ns);
    request->setObject(self(), "_object"_ns);
    request->setObject("home address"_ns, "_type"_ns);
    request->setObject(self(), "caller"_ns);
    Ref<LocationLookup> self(this);
    onMainThread([self, request] { self->_pushRequest(request); });
    return homeAddressIfResolved();
}

Ref<NSDictionary> LocationLookup::homeAddressIfResolved() {
    std::lock_guard<std::mutex> hold(gHomeLock);
    return gHomeAddress;
}

bool LocationLookup::homeAddressIsUnknown() {
    std::lock_guard<std::mutex> hold(gHomeLock);
    return gHomeUnknown;
}

Ref<NSString> LocationLookup::reverseGeocodeHostName() { return NSString::stringWithUTF8String(LocationLookupURLs::kLocalHost); }

// Without a worker (async disabled) web-route requests are dropped.
void LocationLookup::push(const Ref<NSMutableDictionary> &request) {
    if (m_asyncGeocodeLookup) m_asyncGeocodeLookup->pushRequest(request);
}

void LocationLookup::performReverseGeocodeFromLatitude(float latitude, float longitude, PhotoDate date,
                                                       const id &object, const id &reference, int type,
                                                       bool isUserData) {
    bool testKey = NSUserDefaults::standardUserDefaults()->boolForKey("UseInvalidGeocodeKey"_ns);
    std::string url = LocationLookupURLs::reverseGeocodeURL(
        reverseGeocodeHostName()->UTF8String(), latitude, longitude, date,
        testKey ? LocationLookupURLs::kTestKey : LocationLookupURLs::kServiceKey);
    auto request = NSMutableDictionary::dictionary();
    if (auto u = NSURL::URLWithString(url)) request->setObject(u, "_url"_ns);
    request->setObject(self(), "_object"_ns);
    request->setObject("reverse geocode"_ns, "_type"_ns);
    if (object) request->setObject(object, "caller"_ns);
    if (reference) {
        request->setObject(reference, "_referenceObject"_ns);
        request->setObject(NSNumber::numberWithInt(type), "_referenceObjectType"_ns);
    }
    request->setObject(NSNumber::numberWithFloat(latitude), "_lat"_ns);
    request->setObject(NSNumber::numberWithFloat(longitude), "_lon"_ns);
    request->setObject(NSNumber::numberWithBool(!isUserData), "overridePrivacy"_ns);
    push(request);
}

void LocationLookup::performCloudLookupWithID(int placeId, int type, const id &object, const id &reference) {
    std::string url = LocationLookupURLs::placeRecordURL(reverseGeocodeHostName()->UTF8String(), placeId, type,
                                                         LocationLookupURLs::kServiceKey);
    auto request = NSMutableDictionary::dictionary();
    if (auto u = NSURL::URLWithString(url)) request->setObject(u, "_url"_ns);
    request->setObject(self(), "_object"_ns);
    request->setObject("reverse geocode"_ns, "_type"_ns);
    if (object) request->setObject(object, "caller"_ns);
    if (reference) request->setObject(reference, "_referenceObject"_ns);
    request->setObject(NSNumber::numberWithBool(true), "overridePrivacy"_ns);
    push(request);
}

void LocationLookup::stopAsyncLookup() {
    if (m_asyncGeocodeLookup) m_asyncGeocodeLookup->stop();
}

void LocationLookup::restartAsyncLookup() {
    if (m_asyncGeocodeLookup) m_asyncGeocodeLookup->restart();
}

void LocationLookup::lookupComplete(const Ref<NSMutableDictionary> &request) {
    if (!request) return;
    if (textOf(request, "_type") == "home address") {
        auto answers = kr_cast<NSArray>(request->objectForKey("_results"_ns));
        if (answers && answers->count() > 0) {
            std::lock_guard<std::mutex> hold(gHomeLock);
            gHomeAddress = kr_cast<NSDictionary>(answers->objectAtIndex(0));
        }
        return;
    }
    Ref<NSString> query = _decodeQueryStringData(kr_cast<NSString>(request->objectForKey("_queryString"_ns)));
    auto results = kr_cast<NSArray>(request->objectForKey("_results"_ns));
    auto info = NSMutableDictionary::dictionaryWithDictionary(request);
    info->removeObjectForKey("_results"_ns);
    info->removeObjectForKey("caller"_ns);
    for (NSUInteger index = 0; results && index < results->count(); ++index)
        if (auto address = kr_cast<NSMutableDictionary>(results->objectAtIndex(index))) {
            LocationCommon::addFormattedStringsForAddress(address, false);
            if (query) address->setObject(query, "_queryString"_ns);
            address->setObject(NSString::stringWithFormat("%i", int(index)), "Index"_ns);
        }
    auto userInfo = NSMutableDictionary::dictionary();
    if (results) userInfo->setObject(results, "search results"_ns);
    userInfo->setObject("geocode search"_ns, "search type"_ns);
    userInfo->setObject(info, "_userInfo"_ns);
    NSNotificationCenter::defaultCenter()->postNotificationName(kLocationSearchComplete, request->objectForKey("caller"_ns),
                                                                userInfo);
    if (results && results->count() > kManyAnswers) NSLog("Our latest search returned more than 10 answers."_ns);
}

NSComparisonResult LocationLookup::CompareByAccuracy(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b) {
    int x = accuracyOf(a), y = accuracyOf(b);
    return x > y ? NSOrderedAscending : x < y ? NSOrderedDescending : NSOrderedSame;
}

Ref<NSArray> LocationLookup::sortByDecreasingAccuracy(const Ref<NSArray> &answers) {
    std::vector<id> sorted;
    if (answers) sorted.assign(answers->begin(), answers->end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const id &a, const id &b) {
        return CompareByAccuracy(kr_cast<NSDictionary>(a), kr_cast<NSDictionary>(b)) == NSOrderedAscending;
    });
    return NSArray::arrayWithVector(sorted);
}

uint32_t LocationLookup::ScoreGeocodeResult(const Ref<NSDictionary> &result, const Counts &counts) {
    return 100000u * countOf(counts.localities, textOf(result, "LocalityName")) +
           100u * countOf(counts.areas, textOf(result, "AdministrativeAreaName")) +
           countOf(counts.countries, textOf(result, "CountryNameCode"));
}

NSComparisonResult LocationLookup::CompareGeocodeResultsByScore(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b,
                                                                const Counts &counts) {
    uint32_t x = ScoreGeocodeResult(a, counts), y = ScoreGeocodeResult(b, counts);
    if (x != y) return x > y ? NSOrderedAscending : NSOrderedDescending;
    for (const char *key : {"CountryNameCode", "AdministrativeAreaName", "LocalityName"}) {
        int c = textOf(a, key).compare(textOf(b, key));
        if (c != 0) return c < 0 ? NSOrderedAscending : NSOrderedDescending;
    }
    return NSOrderedSame;
}

Ref<NSString> LocationLookup::_encodeQueryStringData(const Ref<NSString> &text) {
    if (!text) return nullptr;
    static const char *kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text->UTF8String()) {
        if (std::isalnum(c) || (c != '\0' && std::strchr(kUnescaped, c))) {
            out.push_back(char(c));
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return NSString::stringWithUTF8String(out);
}

Ref<NSString> LocationLookup::_decodeQueryStringData(const Ref<NSString> &text) {
    if (!text) return nullptr;
    std::string in = text->UTF8String(), out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && hexDigit(in[i + 1]) >= 0 && hexDigit(in[i + 2]) >= 0) {
            out.push_back(char(hexDigit(in[i + 1]) * 16 + hexDigit(in[i + 2])));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    Ref<NSString> decoded = NSString::stringWithBytes(out.data(), out.size(), NSUTF8StringEncoding);
    return decoded ? decoded : text;
}
