// KRHServiceRequests: how a publisher plug-in talks to its service during a
// sync. Every exchange gives up after 10 s without a connection or 30 s
// without a byte moving, and an abort ends every running exchange of the
// plug-in within a second, so a stalled service never holds the transfer
// threads, a cancel or the quit.
#pragma once

#include "platform/Network/HTTPClient.h"

#include <atomic>

inline constexpr OSStatus KRHServiceRequestAbortedErr = -128;  // the user cancelled

struct KRHServiceRequestBounds {
    double connectSeconds = 10;
    long stallSeconds = 30;
};

class KRHServiceRequests {
public:
    explicit KRHServiceRequests(KRHServiceRequestBounds bounds = {}) : mBounds(bounds) {}

    // Sends the request on the calling thread and collects the whole body
    // (at most 256 MiB; a body cut short is an error). 0 with the response,
    // or the failure: kHTTPTimeoutErr, KRHServiceRequestAbortedErr, …
    OSStatus perform(const CFHTTPMessageRef &request, CFHTTPMessageRef *response, Ref<NSData> *body);

    // Any thread: running and later exchanges end with KRHServiceRequestAbortedErr.
    void abortOperation() { mAborted = true; }
    void reset() { mAborted = false; }  // a new operation
    bool isAborted() const { return mAborted; }

private:
    KRHServiceRequestBounds mBounds;
    std::atomic<bool> mAborted{false};
};
