#include "Publish/KRHServiceRequests.h"

namespace {

struct AbortWatch : HTTPIdleCallback {
    const KRHServiceRequests *owner = nullptr;
};

OSStatus watchAbort(HTTPIdleCallback *record, uint32_t, SupportWord, SupportWord, SupportWord, SupportWord) {
    return static_cast<AbortWatch *>(record)->owner->isAborted() ? KRHServiceRequestAbortedErr : 0;
}

// The exchanges of the calling thread use the given bounds until the scope ends.
struct ThreadBounds {
    explicit ThreadBounds(const KRHServiceRequestBounds &bounds) {
        HTTPTimeouts timeouts = HTTPGetTimeouts();
        timeouts.connectSeconds = bounds.connectSeconds;
        timeouts.lowSpeedBytes = 1;
        timeouts.lowSpeedSeconds = bounds.stallSeconds;
        HTTPSetThreadTimeouts(&timeouts);
    }
    ~ThreadBounds() { HTTPSetThreadTimeouts(nullptr); }
};

}  // namespace

OSStatus KRHServiceRequests::perform(const CFHTTPMessageRef &request, CFHTTPMessageRef *response, Ref<NSData> *body) {
    if (mAborted) return KRHServiceRequestAbortedErr;
    ThreadBounds bounds(mBounds);
    AbortWatch watch;
    watch.proc = watchAbort;
    watch.owner = this;
    HTTPRequestClient client;
    Ref<NSURL> finalURL;
    CFHTTPMessageRef answer;
    OSStatus status = HTTPRequestPerform(&client, request, &answer, &finalURL, &watch, kHTTPCollectBody);
    if (status == 0) {
        if (response) *response = answer;
        if (body) *body = client.body ? Ref<NSData>(client.body) : NSData::data();
    }
    HTTPRequestDispose(&client);
    return mAborted ? KRHServiceRequestAbortedErr : status;
}
