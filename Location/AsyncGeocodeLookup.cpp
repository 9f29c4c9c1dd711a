#include "Location/AsyncGeocodeLookup.h"
#include "Location/GoogleAddressXMLParser.h"
#include "Location/HttpGeocodeTransport.h"

#include "Location/LocalGazetteerService.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSURL.h"

KR_DEFINE_CLASS(AsyncGeocodeLookup, NSObject)
KR_METHODS(AsyncGeocodeLookup) {}

namespace {

const NSStringConstant kURLKey{"_url"}, kObjectKey{"_object"}, kTypeKey{"_type"}, kResultsKey{"_results"},
    kOverridePrivacyKey{"overridePrivacy"};

// What a reverse request says of itself, after "Host" (the transport's).
const GeocodeTransport::Headers kReverseHeaders = {
    {"User-Agent", "Mozilla/5.0 (Macintosh; U; PPC Mac OS X Mach-O; en-GB; rv:1.8.0.9) Gecko/20061206 IE"},
    {"Accept", "text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,*/*;q=0.5"},
    {"Accept-Language", "en-gb, en;q=0.5"},
    {"Accept-Encoding", "html"},
    {"Accept-Charset", "ISO-8859-1,utf-8;q=0.7,*;q=0.7"},
};

}  // namespace

AsyncGeocodeLookup::AsyncGeocodeLookup(std::shared_ptr<GeocodeTransport> transport)
    : mTransport(transport ? std::move(transport)
                           : std::make_shared<HttpGeocodeTransport>(
                                 std::make_shared<LocalGazetteerService>(PlaceGazetteer::shared()), kMaxAnswerBytes)) {}

// The thread holds a reference while it runs, so the last one may go on the thread itself.
AsyncGeocodeLookup::~AsyncGeocodeLookup() {
    if (!mThread.joinable()) return;
    if (mThread.get_id() == std::this_thread::get_id())
        mThread.detach();
    else
        mThread.join();
}

Ref<AsyncGeocodeLookup> AsyncGeocodeLookup::lookup() {
    auto worker = makeRef<AsyncGeocodeLookup>();
    worker->start();
    return worker;
}

void AsyncGeocodeLookup::start() { restart(); }

void AsyncGeocodeLookup::pushRequest(const Ref<NSMutableDictionary> &request) {
    if (!request) return;
    std::lock_guard<std::mutex> guard(mLock);
    mQueue->addObject(request);
    mCond.notify_all();
}

void AsyncGeocodeLookup::stop() {
    std::lock_guard<std::mutex> guard(mLock);
    m_running = false;
    mCond.notify_all();
}

void AsyncGeocodeLookup::restart() {
    std::lock_guard<std::mutex> guard(mLock);
    m_running = true;
    if (!mThreadInLoop) launchThreadLocked();
    mCond.notify_all();
}

// The previous thread has left its loop: joining it only collects it.
void AsyncGeocodeLookup::launchThreadLocked() {
    if (mThread.joinable()) mThread.join();
    mThreadInLoop = true;
    Ref<AsyncGeocodeLookup> self(this);
    mThread = std::thread([self] { self->_process(); });
}

size_t AsyncGeocodeLookup::queuedRequests() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mQueue->count();
}

bool AsyncGeocodeLookup::isRunning() const {
    std::lock_guard<std::mutex> guard(mLock);
    return m_running;
}

void AsyncGeocodeLookup::_process() {
    std::unique_lock<std::mutex> lock(mLock);
    while (m_running) {
        if (mQueue->count() == 0) {
            mCond.wait(lock, [this] { return !m_running || mQueue->count() > 0; });
            continue;
        }
        Ref<NSMutableDictionary> request = kr_cast<NSMutableDictionary>(mQueue->objectAtIndex(0));
        mQueue->removeObjectAtIndex(0);
        lock.unlock();
        serve(request);
        request = nullptr;  // its last release may end its asker, who stops this worker: never under the lock
        lock.lock();
    }
    mThreadInLoop = false;
}

void AsyncGeocodeLookup::serve(const Ref<NSMutableDictionary> &request) {
    if (!request) return;
    id urlObject = request->objectForKey(kURLKey);
    Ref<NSString> url = kr_cast<NSString>(urlObject);
    if (auto asURL = kr_cast<NSURL>(urlObject)) url = asURL->absoluteString();
    auto type = kr_cast<NSString>(request->objectForKey(kTypeKey));
    auto privacy = kr_cast<NSNumber>(request->objectForKey(kOverridePrivacyKey));
    if (type && url && type->isEqualToString("reverse geocode"_ns))
        if (auto hierarchy = _doReverseGeocode(url, privacy && privacy->boolValue()))
            request->setObject(NSArray::arrayWithObject(hierarchy), kResultsKey);
    if (type && url && (type->isEqualToString("geocode"_ns) || type->isEqualToString("home address"_ns)))
        if (Ref<NSMutableArray> places = _doGeocode(url)) request->setObject(places, kResultsKey);
    id receiver = request->objectForKey(kObjectKey);
    if (receiver && receiver->respondsToSelector(SEL("lookupComplete:")))
        receiver->performSelectorOnMainThread(SEL("lookupComplete:"), request, true);
}

Ref<GeoHierarchy> AsyncGeocodeLookup::_doReverseGeocode(const Ref<NSString> &url, bool) {
    if (!url || !mTransport) return nullptr;
    GeocodeResponse response = mTransport->getWithHeaders(url->UTF8String(), kReverseHeaders);
    if (response.status != 200 || response.body.size() > kMaxAnswerBytes) return nullptr;
    Ref<NSString> text = NSString::stringWithUTF8String(response.body);
    if (!text || !JSONParser::nestedDictionaryWithJSONString(text)) return nullptr;
    auto hierarchy = JSONParser::geoHierarchyWithJSONString(text);
    hierarchy->setFlatDictionary(JSONParser::flatDictionaryWithJSONString(text));
    return hierarchy;
}

Ref<NSMutableArray> AsyncGeocodeLookup::_doGeocode(const Ref<NSString> &url) {
    return makeRef<GoogleAddressXMLParser>()->parseXMLFromURL(url, mTransport.get(), kMaxAnswerBytes);
}
