// A small HTTP/1.0 client and server kit over TCP sockets: KTcpSocket,
// KTcpSocketSet (sockets watched with poll(), any descriptor number),
// KHttpConnection (one exchange: request parsing on the server side, the
// reply), KHttpRequest (a GET or POST client) and KNetworkServer (the serving
// loop). Lines on the wire end with a single line feed.
//
// Every socket keeps its own input buffer. The server bounds what clients
// may send: a head of at most KHttpLimits::maxHeadBytes that must arrive
// within headSeconds, a body of at most maxBodyBytes (413 beyond), a
// "Content-Length" that is not negative (400 otherwise), at most
// maxConnections at once. Clients time out after 60 s without data.
#pragma once

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSURL.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class KHttpConnection;

struct KAddress {
    uint32_t host = 0;  // IPv4, network order; 0: any local address
    uint16_t port = 0;  // network order
};

constexpr int kKHttpClientTimeoutSeconds = 60;

class KTcpSocket : public NSObject {
    KR_DECLARE_CLASS(KTcpSocket, NSObject)
public:
    KTcpSocket() = default;
    ~KTcpSocket() override;
    static Ref<KTcpSocket> socket();                                   // nil when the system gives none
    static Ref<KTcpSocket> initWithAccept(const Ref<KTcpSocket> &listener);  // non-blocking; nil on failure
    // A socket over a connected descriptor, which it then owns.
    static Ref<KTcpSocket> adoptChannel(int fd);
    bool connectToRemote(const KAddress &address);
    bool bindLocally(const KAddress &address);  // errno tells why it failed
    void setNoDelay();
    void setBlocking(bool blocking);
    void close();
    long send(const void *bytes, std::size_t length);
    long sendLine(const Ref<NSString> &line);
    long recv(void *buffer, std::size_t capacity);
    // The next line with its line feed, zero-terminated: its length; 0 at the
    // end of the stream; -1 on error, when nothing complete has arrived
    // (EAGAIN) or when the line does not fit (EMSGSIZE).
    long _recvLine(char *buffer, std::size_t size);
    Ref<NSString> recvLine();  // at most 1499 bytes with the line feed
    static int resolveHost(KAddress *out, const Ref<NSString> &name, uint16_t port);

    bool isServer() const { return mIsServer; }
    bool ready() const { return mReady; }
    void setReady(bool ready) { mReady = ready; }
    int channel() const { return mChannel; }
    Ref<KHttpConnection> connection() const { return mConnection; }
    void setConnection(const Ref<KHttpConnection> &c) { mConnection = c; }
    const KAddress *peerAddress() const { return mIsServer ? nullptr : &mRemoteAddress; }
    std::size_t buffered() const { return mInput.size(); }

private:
    long fill();  // reads what is waiting into the input buffer
    bool mReady = false;
    int mChannel = -1;
    KAddress mRemoteAddress;
    bool mIsServer = false;
    Ref<KHttpConnection> mConnection;
    std::string mInput;
};

class KTcpSocketSet : public NSObject {
    KR_DECLARE_CLASS(KTcpSocketSet, NSObject)
public:
    NSUInteger addSocket(const Ref<KTcpSocket> &socket);
    NSUInteger migrateSocket(const Ref<KTcpSocket> &socket) { return addSocket(socket); }
    NSUInteger deleteSocket(const Ref<KTcpSocket> &socket);
    const std::vector<Ref<KTcpSocket>> &sockets() const { return mSockets; }
    // The poll() result; marks every readable socket ready.
    int checkWithTimeout(unsigned milliseconds);

private:
    std::vector<Ref<KTcpSocket>> mSockets;
};

struct KHttpLimits {
    std::size_t maxHeadBytes = 64 * 1024;
    double headSeconds = 30;
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
    std::size_t maxConnections = 256;
};

class KHttpDelegate {
public:
    virtual ~KHttpDelegate() = default;
    // YES keeps the socket open, NO closes it.
    virtual bool handleRequest(const Ref<KHttpConnection> &connection) = 0;
};

class KHttpConnection : public NSObject {
    KR_DECLARE_CLASS(KHttpConnection, NSObject)
public:
    static Ref<KHttpConnection> initWithSocket(const Ref<KTcpSocket> &socket);
    static Ref<NSDictionary> parseHeader(const Ref<NSString> &line, bool upperCase);
    // Reads what has arrived of a request; NO when the socket is to be closed.
    bool dataReady();
    int requestType() const;  // 1 unknown, 2 GET, 4 POST
    Ref<NSString> requestPath();
    Ref<NSDictionary> variables();
    void setVariables(const Ref<NSDictionary> &variables);
    void setBody(const Ref<NSData> &body);
    Ref<NSData> body() const { return mBody; }
    Ref<NSDictionary> headers() const { return mHeaders; }
    void setDelegate(std::shared_ptr<KHttpDelegate> d) { mDelegate = std::move(d); }
    std::shared_ptr<KHttpDelegate> delegate() const { return mDelegate; }
    Ref<KTcpSocket> socket() const { return mSocket; }
    void setLimits(const KHttpLimits &limits) { mLimits = limits; }
    // Past the time a head may take.
    bool headOverdue() const;
    static Ref<NSString> responseForCode(int code);
    void replyWithCode(int code);
    void replyWithCode(int code, const Ref<NSMutableDictionary> &headers, const Ref<NSData> &body);
    Ref<NSString> description() const override;

    Ref<NSString> mRequest;
    Ref<NSMutableDictionary> mHeaders;
    Ref<NSMutableData> mBody;
    Ref<NSMutableDictionary> mVariables;

private:
    bool readHead();
    Ref<KTcpSocket> mSocket;
    std::shared_ptr<KHttpDelegate> mDelegate;
    Ref<NSString> mRequestPath;
    bool mHeadersComplete = false, mHaveRequest = false, mClosed = false;
    std::size_t mHeadBytes = 0;
    KHttpLimits mLimits;
    std::chrono::steady_clock::time_point mStarted = std::chrono::steady_clock::now();
};

class KHttpRequest : public NSObject {
    KR_DECLARE_CLASS(KHttpRequest, NSObject)
public:
    static Ref<KHttpRequest> initWithURL(const Ref<NSURL> &url);  // connected, or nil
    void setValue(const Ref<NSString> &value, const Ref<NSString> &header);
    void setHeaders(const Ref<NSDictionary> &headers);
    void setValueForVariable(const Ref<NSString> &value, const Ref<NSString> &name);
    void setVariables(const Ref<NSDictionary> &variables);
    void setBody(const Ref<NSData> &body);
    int get(Ref<NSData> *outBody, Ref<NSDictionary> *outHeaders);
    int post(Ref<NSData> *outBody, Ref<NSDictionary> *outHeaders);
    int handleConnection(const Ref<NSString> &path, int type, Ref<NSData> *outBody, Ref<NSDictionary> *outHeaders);

    std::size_t maxReplyBody = 64 * 1024 * 1024;

private:
    Ref<KHttpConnection> mConn;
    Ref<NSMutableDictionary> mHeaders;
    Ref<NSURL> mURL;
};

// Announces a server under a service type and name; false when refused.
using KServicePublisher = std::function<bool(const Ref<NSString> &type, const Ref<NSString> &name, int port)>;

class KNetworkServer : public NSObject {
    KR_DECLARE_CLASS(KNetworkServer, NSObject)
public:
    static Ref<KNetworkServer> initWithPort(int port, int timeoutMs);
    static Ref<KNetworkServer> initWithService(const Ref<NSString> &type, const Ref<NSString> &name, int lowPort);
    // Publishes named servers; without one they are not announced.
    static void setServicePublisher(KServicePublisher publisher);
    // The program's publisher: DNS-SD registration on the Avahi daemon, one
    // entry group per announced server for the rest of the process; a name
    // taken on the network is renamed "Name_2", "Name_3", ... False when the
    // daemon cannot be reached.
    static KServicePublisher discoveryPublisher();
    void run();
    Ref<KTcpSocket> handleServer(const Ref<KTcpSocket> &listener);
    bool handleClient(const Ref<KTcpSocket> &socket);
    void setDelegate(std::shared_ptr<KHttpDelegate> d) { mDelegate = std::move(d); }
    void terminate() { mTerminate = true; }
    int port() const { return mPort; }
    bool listening() const { return mListening; }

    KHttpLimits limits;

private:
    Ref<KTcpSocket> bindListener();
    void serve(const Ref<KTcpSocket> &listener);
    std::atomic<int> mPort{0};
    int mTimeout = 20000;
    Ref<NSString> mServiceName, mName;
    std::atomic<bool> mTerminate{false}, mListening{false};
    std::shared_ptr<KHttpDelegate> mDelegate;
};

// "x-my-HEADER" -> "X-My-Header".
Ref<NSString> camelCaseString(const Ref<NSString> &text);
