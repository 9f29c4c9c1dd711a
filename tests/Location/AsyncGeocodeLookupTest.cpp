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

#include "Location/HttpGeocodeTransport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace {

// A web service on 127.0.0.1 for these tests: answers each path with a fixed
// status and body, and keeps what every request sent. Never the network.
class FakeWebService {
public:
    struct Answer {
        int status;
        std::string body;
    };
    struct Seen {
        std::string requestLine;
        std::map<std::string, std::string> headers;  // names as sent, values percent-decoded
    };

    explicit FakeWebService(std::map<std::string, Answer> answers) : mAnswers(std::move(answers)) {
        mListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (mListener < 0 || bind(mListener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(mListener, 16) != 0 || getsockname(mListener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        mPort = ntohs(address.sin_port);
        mThread = std::thread([this] { serve(); });
    }
    ~FakeWebService() {
        mStop = true;
        if (mThread.joinable()) mThread.join();
        if (mListener >= 0) close(mListener);
    }
    int port() const { return mPort; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(mPort); }
    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> hold(mSeenLock);
        return mSeen;
    }

private:
    static std::string decoded(const std::string &text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
                std::isxdigit((unsigned char)text[i + 2])) {
                out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    }
    void serve() {
        while (!mStop) {
            pollfd watch{mListener, POLLIN, 0};
            if (poll(&watch, 1, 50) <= 0) continue;
            int client = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            answer(client);
            close(client);
        }
    }
    // Reads the head (at most 10 s, 64 KiB), then answers by the path.
    void answer(int client) {
        std::string head;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (head.find("\n\n") == std::string::npos && head.find("\r\n\r\n") == std::string::npos &&
               head.size() < 65536 && std::chrono::steady_clock::now() < deadline) {
            pollfd watch{client, POLLIN, 0};
            if (poll(&watch, 1, 100) <= 0) continue;
            char piece[4096];
            const ssize_t n = recv(client, piece, sizeof piece, 0);
            if (n <= 0) break;
            head.append(piece, size_t(n));
        }
        Seen seen;
        size_t start = 0;
        for (size_t end; (end = head.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = head.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) break;
            if (seen.requestLine.empty()) {
                seen.requestLine = line;
                continue;
            }
            const size_t colon = line.find(": ");
            if (colon != std::string::npos) seen.headers[line.substr(0, colon)] = decoded(line.substr(colon + 2));
        }
        const size_t pathStart = seen.requestLine.find(' ') + 1;
        const std::string path = seen.requestLine.substr(pathStart, seen.requestLine.rfind(' ') - pathStart);
        {
            std::lock_guard<std::mutex> hold(mSeenLock);
            mSeen.push_back(seen);
        }
        auto found = mAnswers.find(path);
        const Answer reply = found == mAnswers.end() ? Answer{404, ""} : found->second;
        const std::string text = "HTTP/1.0 " + std::to_string(reply.status) + " Answer\r\nContent-Length: " +
                                 std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
        for (size_t sent = 0; sent < text.size();) {
            const ssize_t n = send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
    }

    std::map<std::string, Answer> mAnswers;
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::thread mThread;
    std::mutex mSeenLock;
    std::vector<Seen> mSeen;
};

const char *const kKehlAddressXML =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml><Response><name>Kehl</name><Status><code>200</code></Status>"
    "<Placemark id=\"p1\"><Address>Kehl, Germany</Address><AddressDetails Accuracy=\"4\"><Country>"
    "<CountryNameCode>DE</CountryNameCode><AdministrativeArea><AdministrativeAreaName>Baden-Wurttemberg"
    "</AdministrativeAreaName><Locality><LocalityName>Kehl</LocalityName></Locality></AdministrativeArea>"
    "</Country></AddressDetails><Point><coordinates>7.8155,48.5745,0</coordinates></Point></Placemark>"
    "</Response></kml>";

std::string textOf(const Ref<NSDictionary> &d, const char *key) {
    auto s = kr_cast<NSString>(d->objectForKey(NSString::stringWithUTF8String(key)));
    return s ? s->UTF8String() : "(none)";
}

// A "geocode" request for Kehl to a web service on another host: the worker
// fetches its URL over HTTP and the geocoder's XML fills "_results".
TEST(AsyncGeocodeLookupOverHTTP, AGeocodeRequestForKehlFillsItsResults) {
    FakeWebService service({{"/maps/geo?q=Kehl&output=xml", {200, kKehlAddressXML}}});
    ASSERT_GT(service.port(), 0);
    auto recorder = makeRef<AnswerRecorder>();
    auto worker = makeRef<AsyncGeocodeLookup>();  // the program's own transport
    worker->start();
    worker->pushRequest(request(recorder, service.origin() + "/maps/geo?q=Kehl&output=xml", "geocode"));
    ASSERT_TRUE(waitForAnswers(recorder, 1));
    worker->stop();
    EXPECT_FALSE(recorder->offMain);
    auto results = kr_cast<NSArray>(kr_cast<NSDictionary>(recorder->answers->objectAtIndex(0))->objectForKey("_results"_ns));
    ASSERT_TRUE(results);
    ASSERT_EQ(results->count(), 1u);
    auto kehl = kr_cast<NSDictionary>(results->objectAtIndex(0));
    EXPECT_EQ(textOf(kehl, "Person"), "Kehl");
    EXPECT_EQ(textOf(kehl, "LocalityName"), "Kehl");
    EXPECT_EQ(textOf(kehl, "AdministrativeAreaName"), "Baden-Wurttemberg");
    EXPECT_EQ(textOf(kehl, "CountryNameCode"), "DE");
    EXPECT_EQ(textOf(kehl, "ThoroughfareName"), "");  // no element: stays empty
    EXPECT_EQ(kr_cast<NSNumber>(kehl->objectForKey("Accuracy"_ns))->intValue(), 4);
    EXPECT_EQ(kr_cast<NSNumber>(kehl->objectForKey("latitude"_ns))->floatValue(), 48.5745f);
    EXPECT_EQ(kr_cast<NSNumber>(kehl->objectForKey("longitude"_ns))->floatValue(), 7.8155f);
    auto seen = service.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].requestLine, "GET /maps/geo?q=Kehl&output=xml HTTP/1.0");
    EXPECT_EQ(seen[0].headers["Host"], "127.0.0.1");
}

// A reverse request over HTTP names itself as the service expects.
TEST(AsyncGeocodeLookupOverHTTP, AReverseRequestSendsTheServicesHeaders) {
    FakeWebService service(
        {{"/mg/boundary/js?x=1", {200, "{\"con\":[{\"id\":2891951,\"typeid\":16,\"label\":\"Kehl\",\"code\":\"en\"}]}"}}});
    ASSERT_GT(service.port(), 0);
    auto worker = makeRef<AsyncGeocodeLookup>();
    Ref<GeoHierarchy> kehl = worker->_doReverseGeocode(NSString::stringWithUTF8String(service.origin() + "/mg/boundary/js?x=1"), false);
    ASSERT_TRUE(kehl);
    EXPECT_EQ(kehl->bottomLevelGeoType()->uniqueId(), 2891951);
    auto seen = service.seen();
    ASSERT_EQ(seen.size(), 1u);
    const std::pair<const char *, const char *> expected[] = {
        {"Host", "127.0.0.1"},
        {"User-Agent", "Mozilla/5.0 (Macintosh; U; PPC Mac OS X Mach-O; en-GB; rv:1.8.0.9) Gecko/20061206 IE"},
        {"Accept", "text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,*/*;q=0.5"},
        {"Accept-Language", "en-gb, en;q=0.5"},
        {"Accept-Encoding", "html"},
        {"Accept-Charset", "ISO-8859-1,utf-8;q=0.7,*;q=0.7"},
    };
    for (const auto &[name, value] : expected) EXPECT_EQ(seen[0].headers[name], value) << name;
}

// What the HTTP way refuses: the gazetteer's own host never leaves the
// process; other schemes, odd hosts, failures and long answers give nothing.
TEST(AsyncGeocodeLookupOverHTTP, RefusedFetchesGiveNoAnswer) {
    const std::string longBody(AsyncGeocodeLookup::kMaxAnswerBytes + 1, ' ');
    FakeWebService service({{"/long", {200, longBody}}, {"/ok", {200, kKehlAddressXML}}, {"/gone", {410, kKehlAddressXML}}});
    ASSERT_GT(service.port(), 0);
    const std::string port = std::to_string(service.port());
    struct Case {
        std::string url;
        int status;
        bool reachesService;
    };
    const Case cases[] = {
        {service.origin() + "/ok", 200, true},
        {service.origin() + "/gone", 410, true},
        {service.origin() + "/missing", 404, true},
        {service.origin() + "/long", 0, true},
        {"https://127.0.0.1:" + port + "/ok", 0, false},
        {"ftp://127.0.0.1:" + port + "/ok", 0, false},
        {"http://127.0.0.1:" + port + "%0d%0aX:/ok", 0, false},
        {"not a url", 0, false},
        {"http://gazetteer.local/elsewhere", 404, false},  // answered in-process
    };
    HttpGeocodeTransport transport(std::make_shared<LocalGazetteerService>(PlaceGazetteer::shared()),
                                   AsyncGeocodeLookup::kMaxAnswerBytes);
    size_t reached = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        GeocodeResponse response = transport.get(c.url);
        EXPECT_EQ(response.status, c.status);
        if (c.reachesService) ++reached;
        EXPECT_EQ(service.seen().size(), reached);
    }
    auto worker = makeRef<AsyncGeocodeLookup>();
    EXPECT_TRUE(worker->_doGeocode(NSString::stringWithUTF8String(service.origin() + "/ok")));
    EXPECT_FALSE(worker->_doGeocode(NSString::stringWithUTF8String(service.origin() + "/gone")));
    EXPECT_FALSE(worker->_doGeocode(NSString::stringWithUTF8String(service.origin() + "/long")));
}

// An answer naming outside entities gets nothing from them: neither a local
// file's text nor a fetch of another address.
TEST(AsyncGeocodeLookupOverHTTP, AnAnswersOutsideEntitiesAreNeverRead) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/krgeoentityXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    ASSERT_GE(fd, 0) << pattern;
    ASSERT_EQ(write(fd, "Secretville", 11), 11);
    close(fd);
    const std::string secret(name.data());
    FakeWebService entity({{"/entity", {200, "Fetchburg"}}});
    struct Case {
        const char *name;
        std::string systemId;
    };
    const Case cases[] = {{"a local file", "file://" + secret}, {"another address", entity.origin() + "/entity"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = "<?xml version=\"1.0\"?><!DOCTYPE kml [<!ENTITY t SYSTEM \"" + c.systemId +
                                   "\">]><kml><Response><Placemark><LocalityName>Kehl&t;</LocalityName>"
                                   "<CountryNameCode>DE</CountryNameCode></Placemark></Response></kml>";
        FakeWebService service({{"/geo", {200, answer}}});
        ASSERT_GT(service.port(), 0);
        auto worker = makeRef<AsyncGeocodeLookup>();
        Ref<NSMutableArray> places = worker->_doGeocode(NSString::stringWithUTF8String(service.origin() + "/geo"));
        ASSERT_TRUE(places);
        ASSERT_EQ(places->count(), 1u);
        const std::string locality = textOf(kr_cast<NSDictionary>(places->objectAtIndex(0)), "LocalityName");
        EXPECT_EQ(locality.find("Secretville"), std::string::npos) << locality;
        EXPECT_EQ(locality.find("Fetchburg"), std::string::npos) << locality;
        EXPECT_EQ(service.seen().size(), 1u);
    }
    EXPECT_TRUE(entity.seen().empty());
    std::remove(secret.c_str());
}

}  // namespace
