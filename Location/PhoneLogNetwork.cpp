#include "Location/PhoneLogNetwork.h"

#include "Utils/KHttpKit.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Network/HTTPClient.h"
#include "platform/Network/ServiceDiscovery.h"
#include "support/Sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// A phone's log read from its TCP connection on a thread of its own; what
// arrives is handed to the delegate's stream events on the main thread.
class SocketLogStream : public PhoneLogStream {
public:
    SocketLogStream(uint32_t address, uint16_t port) : mAddress(address), mPort(port) {}
    void open(PhoneLogController *delegate) override {
        Ref<SocketLogStream> self(this);
        Ref<PhoneLogController> target(delegate);
        std::thread([self, target] { self->readAll(target); }).detach();
    }
    NSInteger read(uint8_t *buffer, NSUInteger maxLength) override {
        std::lock_guard<std::mutex> hold(mLock);
        const NSUInteger n = std::min<NSUInteger>(maxLength, mBytes.size());
        std::copy_n(mBytes.begin(), n, buffer);
        mBytes.erase(mBytes.begin(), mBytes.begin() + long(n));
        return NSInteger(n);
    }
    bool hasBytesAvailable() const override {
        std::lock_guard<std::mutex> hold(mLock);
        return !mBytes.empty();
    }
    void close() override { mClosed = true; }

private:
    void post(const Ref<PhoneLogController> &target, NSUInteger event) {
        Ref<SocketLogStream> self(this);
        KRPerformOnMainThread([self, target, event] { target->stream_handleEvent(self.get(), event); }, false);
    }
    void readAll(const Ref<PhoneLogController> &target) {
        const PhoneLogConnectionLimits limits;
        const int fd = PhoneLogConnect(mAddress, mPort, limits);
        if (fd < 0) return post(target, kPhoneLogStreamErrorOccurred);
        auto socket = KTcpSocket::adoptChannel(fd);  // closes it whichever way the reading ends
        uint8_t buffer[4096];
        while (!mClosed) {
            const long n = PhoneLogReceive(fd, buffer, sizeof buffer, limits, mClosed);
            if (n < 0 && mClosed) return;  // closed by its reader: nothing more to tell
            if (n < 0) return post(target, kPhoneLogStreamErrorOccurred);
            if (n == 0) return post(target, kPhoneLogStreamEndEncountered);
            bool tooMuch = false;
            {
                std::lock_guard<std::mutex> hold(mLock);
                mBytes.insert(mBytes.end(), buffer, buffer + n);
                tooMuch = mBytes.size() > PhoneLogController::kMaxLogBytes;  // not read on: the reader refuses it too
            }
            post(target, kPhoneLogStreamHasBytesAvailable);
            if (tooMuch) return;
        }
    }

    uint32_t mAddress;
    uint16_t mPort;
    mutable std::mutex mLock;
    std::deque<uint8_t> mBytes;
    std::atomic<bool> mClosed{false};
};

// A phone found by DNS-SD; its address is known once it is resolved.
class DiscoveredPhone : public PhoneLogService {
public:
    explicit DiscoveredPhone(const std::string &name) : mName(NSString::stringWithUTF8String(name)) {}
    Ref<NSString> name() const override { return mName; }
    Ref<PhoneLogStream> inputStream() override {
        return mAddress ? Ref<PhoneLogStream>(makeRef<SocketLogStream>(mAddress, mPort)) : nullptr;
    }
    void resolved(uint32_t address, uint16_t port) { mAddress = address, mPort = port; }

private:
    Ref<NSString> mName;
    uint32_t mAddress = 0;
    uint16_t mPort = 0;
};

// Waits for the descriptor to be ready for the events, in short slices so that
// a set `closed` ends it: 1 ready, 0 when the time is up, -1 on an error.
int waitFor(int fd, short events, int milliseconds, const std::atomic<bool> *closed) {
    constexpr int kSliceMilliseconds = 100;
    for (int left = milliseconds; left > 0 && !(closed && *closed); left -= kSliceMilliseconds) {
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, std::min(left, kSliceMilliseconds));
        if (n < 0 && errno == EINTR) continue;
        if (n != 0) return n > 0 ? 1 : -1;
    }
    return 0;
}

}  // namespace

int PhoneLogConnect(uint32_t address, uint16_t port, const PhoneLogConnectionLimits &limits) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    const int fd = SocketConnectWithin(to, limits.connectMilliseconds);
    if (fd < 0) NSLog("Couldn't connect to the phone"_ns);
    return fd;
}

long PhoneLogReceive(int fd, uint8_t *buffer, size_t capacity, const PhoneLogConnectionLimits &limits,
                     const std::atomic<bool> &closed) {
    if (waitFor(fd, POLLIN, limits.idleMilliseconds, &closed) != 1) return -1;
    ssize_t n;
    do n = ::recv(fd, buffer, capacity, 0);
    while (n < 0 && errno == EINTR);
    return long(n);
}

PhoneLogNetworkSources::~PhoneLogNetworkSources() { stop(); }

void PhoneLogNetworkSources::searchForServicesOfType(const Ref<NSString> &type, PhoneLogController *delegate) {
    stop();
    mDelegate = delegate;
    if (DiscoveryBrowserCreate(type->UTF8String().c_str(), "local.", &mBrowser) != 0) return;
    DiscoveryClientAdd(mBrowser, 0, discoveryEvent, this, &mClient);
}

void PhoneLogNetworkSources::stop() {
    if (mClient) DiscoveryClientRemove(mClient, false);
    if (mBrowser) DiscoveryBrowserDispose(mBrowser, false);
    mClient = mBrowser = 0;
    mServices.clear();
}

void PhoneLogNetworkSources::discoveryEvent(uint32_t, uint32_t event, const DiscoveryEventInfo *info, void *self) {
    if (!info) return;
    std::string name = info->name ? info->name : "";
    const uint32_t id = info->serviceId, address = info->address;
    const uint16_t port = info->port;
    std::weak_ptr<PhoneLogNetworkSources> sources = static_cast<PhoneLogNetworkSources *>(self)->weak_from_this();
    KRPerformOnMainThread(
        [=] {
            if (auto alive = sources.lock()) alive->handleEvent(event, id, name, address, port);
        },
        false);
}

void PhoneLogNetworkSources::handleEvent(uint32_t event, uint32_t serviceId, const std::string &name,
                                         uint32_t address, uint16_t port) {
    if (!mDelegate || !mBrowser) return;
    auto found = mServices.find(serviceId);
    if (event == kDiscoveryAdded && found == mServices.end()) {
        Ref<PhoneLogService> phone = makeRef<DiscoveredPhone>(name);
        mServices[serviceId] = phone;
        mDelegate->netServiceBrowser_didFindService(phone, false);
    } else if (event == kDiscoveryResolved && found != mServices.end()) {
        static_cast<DiscoveredPhone *>(found->second.get())->resolved(address, port);
    } else if (event == kDiscoveryRemoved && found != mServices.end()) {
        mDelegate->netServiceBrowser_didRemoveService(found->second, false);
        mServices.erase(found);
    }
}

void PhoneLogNetworkSources::startConnection(const Ref<NSURL> &url, NSTimeInterval timeout,
                                             PhoneLogController *delegate) {
    Ref<PhoneLogController> target(delegate);
    std::thread([url, timeout, target] {
        (void)timeout;  // the HTTP client's own bounds hold
        HTTPRequestClient client;
        CFHTTPMessageRef response;
        Ref<NSURL> finalURL;
        CFHTTPMessageRef request = CFHTTPMessageCreateRequest(nullptr, "GET"_ns, url, "HTTP/1.1"_ns);
        const OSStatus rc = HTTPRequestPerform(&client, request, &response, &finalURL, nullptr,
                                               kHTTPCollectBody | kHTTPFollowRedirects);
        const long status = response ? CFHTTPMessageGetResponseStatusCode(response) : 0;
        Ref<NSData> body = client.body;
        HTTPRequestDispose(&client);
        KRPerformOnMainThread(
            [=] {
                if (rc != 0 || status != 200) {
                    return target->connection_didFailWithError(
                        NSString::stringWithFormat("status %ld, error %d"_ns, status, int(rc)), url);
                }
                target->connection_didReceiveResponse(int(status));
                if (body) target->connection_didReceiveData(body);
                target->connectionDidFinishLoading();
            },
            false);
    }).detach();
}
