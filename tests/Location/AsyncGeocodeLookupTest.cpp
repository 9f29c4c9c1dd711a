// The worker thread of the web-service lookups: answers through the local
// gazetteer handed back on the main thread, stop and restart, and refused answers.
#include "Location/AsyncGeocodeLookup.h"
#include "Location/LocalGazetteerService.h"
#include "Location/LocationLookupURLs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr double kPatience = 30;  // seconds

// Receives answered requests on the main thread.
class AnswerRecorder : public NSObject {
    KR_DECLARE_CLASS(AnswerRecorder, NSObject)
public:
    AnswerRecorder() = default;
    void lookupComplete(const Ref<NSMutableDictionary> &request) {
        if (!NSThread::isMainThread()) offMain = true;
        auto kept = NSMutableDictionary::dictionaryWithDictionary(request);
        kept->removeObjectForKey("_object"_ns);  // the request names this recorder: keep no cycle
        answers->addObject(kept);
    }
    Ref<NSMutableArray> answers = NSMutableArray::array();
    bool offMain = false;
};

KR_DEFINE_CLASS(AnswerRecorder, NSObject)
KR_METHODS(AnswerRecorder) { cls.addMethod("lookupComplete:", &AnswerRecorder::lookupComplete); }

// A transport that counts fetches in flight and answers a fixed text.
class CountingTransport : public GeocodeTransport {
public:
    GeocodeResponse get(const std::string &) override {
        int now = ++inFlight;
        int seen = maxInFlight.load();
        while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ++fetches;
        --inFlight;
        return response;
    }
    GeocodeResponse response{200, "{\"con\":[{\"id\":1,\"typeid\":1,\"label\":\"A\",\"code\":\"en\"}]}"};
    int delayMs = 0;
    std::atomic<int> inFlight{0}, maxInFlight{0}, fetches{0};
};

Ref<NSMutableDictionary> request(const id &receiver, const std::string &url, const char *type = "reverse geocode") {
    auto r = NSMutableDictionary::dictionary();
    r->setObject(NSString::stringWithUTF8String(url), "_url"_ns);
    r->setObject(NSString::stringWithUTF8String(type), "_type"_ns);
    r->setObject(receiver, "_object"_ns);
    r->setObject(NSNumber::numberWithBool(false), "overridePrivacy"_ns);
    return r;
}

bool waitForAnswers(const Ref<AnswerRecorder> &recorder, NSUInteger n) {
    return NSRunLoop::runUntil([&] { return recorder->answers->count() >= n; }, kPatience);
}

Ref<GeoHierarchy> resultOf(const id &answer) {
    auto results = kr_cast<NSArray>(kr_cast<NSDictionary>(answer)->objectForKey("_results"_ns));
    return results && results->count() ? kr_cast<GeoHierarchy>(results->objectAtIndex(0)) : nullptr;
}

TEST(AsyncGeocodeLookup, AnswersAReverseRequestOnTheMainThread) {
    auto recorder = makeRef<AnswerRecorder>();
    auto worker = AsyncGeocodeLookup::lookup();
    using namespace LocationLookupURLs;
    worker->pushRequest(request(recorder, reverseGeocodeURL(kLocalHost, 48.5745f, 7.8155f, 0, kServiceKey)));
    worker->pushRequest(request(recorder, "http://gazetteer.local/x", "local search"));
    ASSERT_TRUE(waitForAnswers(recorder, 2));
    EXPECT_FALSE(recorder->offMain);
    auto kehl = resultOf(recorder->answers->objectAtIndex(0));
    ASSERT_TRUE(kehl);
    EXPECT_EQ(kehl->bottomLevelGeoType()->uniqueId(), 2891951);
    EXPECT_EQ(kr_cast<NSString>(kehl->flatDictionary()->objectForKey("LocalityName"_ns))->UTF8String(), "Kehl");
    EXPECT_FALSE(resultOf(recorder->answers->objectAtIndex(1)));  // not the worker's kind: handed back unanswered
    worker->stop();
}

TEST(AsyncGeocodeLookup, RefusedAnswersLeaveNoResults) {
    auto recorder = makeRef<AnswerRecorder>();
    auto transport = std::make_shared<CountingTransport>();
    auto worker = makeRef<AsyncGeocodeLookup>(transport);
    struct {
        int status;
        std::string body;
    } cases[] = {{404, "{\"con\":[]}"}, {0, ""}, {200, "{\"con\":"}, {200, std::string(AsyncGeocodeLookup::kMaxAnswerBytes + 1, ' ')}};
    for (const auto &c : cases) {
        transport->response = {c.status, c.body};
        EXPECT_FALSE(worker->_doReverseGeocode("http://gazetteer.local/mg/boundary/js"_ns, false)) << c.status;
    }
    transport->response = {200, "{\"con\":[]}"};
    EXPECT_TRUE(worker->_doReverseGeocode("http://gazetteer.local/mg/boundary/js"_ns, false));
}

TEST(AsyncGeocodeLookup, StopWhileWaitingAndRestart) {
    auto recorder = makeRef<AnswerRecorder>();
    auto transport = std::make_shared<CountingTransport>();
    auto worker = makeRef<AsyncGeocodeLookup>(transport);
    worker->start();
    worker->stop();
    worker->pushRequest(request(recorder, "http://gazetteer.local/a"));
    NSRunLoop::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(worker->queuedRequests(), 1u);
    EXPECT_EQ(recorder->answers->count(), 0u);
    worker->restart();
    ASSERT_TRUE(waitForAnswers(recorder, 1));
    EXPECT_TRUE(resultOf(recorder->answers->objectAtIndex(0)));
    worker->stop();
}

// A restart while the previous thread still serves keeps one worker: every
// request is fetched once and never two at a time.
TEST(AsyncGeocodeLookup, RestartWithTheOldThreadAliveKeepsOneWorker) {
    auto recorder = makeRef<AnswerRecorder>();
    auto transport = std::make_shared<CountingTransport>();
    transport->delayMs = 2;
    auto worker = makeRef<AsyncGeocodeLookup>(transport);
    worker->start();
    constexpr int kRequests = 60;
    for (int i = 0; i < kRequests; ++i) {
        worker->pushRequest(request(recorder, "http://gazetteer.local/" + std::to_string(i)));
        if (i % 3 == 0) {
            worker->stop();
            worker->restart();
        }
    }
    ASSERT_TRUE(waitForAnswers(recorder, kRequests));
    EXPECT_EQ(transport->fetches.load(), kRequests);
    EXPECT_EQ(transport->maxInFlight.load(), 1);
    worker->stop();
}

// The thread keeps its worker alive: dropping the last outside reference while
// a request is in flight is safe, and the answer still arrives.
TEST(AsyncGeocodeLookup, TheThreadKeepsItsWorkerAlive) {
    auto recorder = makeRef<AnswerRecorder>();
    auto transport = std::make_shared<CountingTransport>();
    transport->delayMs = 50;
    {
        auto worker = makeRef<AsyncGeocodeLookup>(transport);
        worker->start();
        worker->pushRequest(request(recorder, "http://gazetteer.local/a"));
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return transport->inFlight.load() > 0 || transport->fetches.load() > 0; },
                                        kPatience));
        worker->stop();
    }
    ASSERT_TRUE(waitForAnswers(recorder, 1));
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return transport.use_count() == 1; }, kPatience));
}

}  // namespace

namespace {

// An address answer in the geocoder's XML layout, read into "_results".
TEST(AsyncGeocodeLookup, AnAddressRequestForKehlFillsItsResults) {
    auto recorder = makeRef<AnswerRecorder>();
    auto transport = std::make_shared<CountingTransport>();
    transport->response = {200,
                           "<?xml version=\"1.0\"?><kml><Response><Placemark><address>Kehl, Germany</address>"
                           "<AddressDetails Accuracy=\"4\"><Country><CountryNameCode>DE</CountryNameCode><Locality>"
                           "<LocalityName>Kehl</LocalityName></Locality></Country></AddressDetails>"
                           "<Point><coordinates>7.8155,48.5745,0</coordinates></Point></Placemark></Response></kml>"};
    auto worker = makeRef<AsyncGeocodeLookup>(transport);
    worker->start();
    worker->pushRequest(request(recorder, "http://maps.local/geo?q=Kehl", "geocode"));
    worker->pushRequest(request(recorder, "http://maps.local/geo?q=Kehl", "home address"));
    ASSERT_TRUE(waitForAnswers(recorder, 2));
    for (NSUInteger i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto results = kr_cast<NSArray>(kr_cast<NSDictionary>(recorder->answers->objectAtIndex(i))->objectForKey("_results"_ns));
        ASSERT_TRUE(results);
        ASSERT_EQ(results->count(), 1u);
        auto place = kr_cast<NSDictionary>(results->objectAtIndex(0));
        EXPECT_EQ(kr_cast<NSString>(place->objectForKey("LocalityName"_ns))->UTF8String(), "Kehl");
        EXPECT_NEAR(kr_cast<NSNumber>(place->objectForKey("latitude"_ns))->doubleValue(), 48.5745, 1e-4);
        EXPECT_NEAR(kr_cast<NSNumber>(place->objectForKey("longitude"_ns))->doubleValue(), 7.8155, 1e-4);
    }
    worker->stop();
    transport->response = {404, ""};
    EXPECT_FALSE(worker->_doGeocode("http://maps.local/geo?q=Kehl"_ns));
}

}  // namespace
