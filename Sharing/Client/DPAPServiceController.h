#pragma once
// The controller of a sharing service that runs as a program of its own
// beside the application: it launches the program once the library is open,
// connects to the service's root object, forwards a few events (defaults
// changed, album export file written, shutdown), asks for the number of
// sessions and relaunches the program once when it fails. The transport to
// the program (launching it, reaching its root object) is given by a launcher
// and a connector; the application makes no such controller, its sharing
// runs in process.

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr NSStringConstant kDPAPServiceControllerServiceDidStartNotification{
    "DPAPServiceControllerServiceDidStartNotification"};
inline constexpr NSStringConstant kDPAPServiceControllerServiceDidShutdownNotification{
    "DPAPServiceControllerServiceDidShutdownNotification"};

// The service's side; every call may raise (the connection failed).
class DPAPServiceDOProtocol {
public:
    virtual ~DPAPServiceDOProtocol() = default;
    virtual void shutdown() = 0;
    virtual int sessionCount() = 0;
    virtual void defaultsDidChange() = 0;
    virtual void xmlDidChange() = 0;
    virtual void didInitProxy() = 0;
};

// A launched service program.
class DPAPServiceTask {
public:
    virtual ~DPAPServiceTask() = default;
    virtual bool isRunning() = 0;
    virtual int processIdentifier() = 0;
    virtual void terminate() = 0;
};

class DPAPServiceLauncher {
public:
    virtual ~DPAPServiceLauncher() = default;
    // Starts the program; onTerminate is called on the main thread when it
    // ends. May raise; null when nothing was launched.
    virtual std::shared_ptr<DPAPServiceTask> launch(const std::string& path, const std::vector<std::string>& arguments,
                                                    std::function<void()> onTerminate) = 0;
};

class DPAPServiceConnector {
public:
    virtual ~DPAPServiceConnector() = default;
    // The root object registered under the name on the local host, with the
    // request and reply time-outs set (seconds). May raise; null when none.
    virtual std::shared_ptr<DPAPServiceDOProtocol> rootProxyForConnectionWithRegisteredName(const std::string& name,
                                                                                           double timeouts) = 0;
};

class DPAPServiceController : public NSObject {
    KR_DECLARE_CLASS(DPAPServiceController, NSObject)
public:
    DPAPServiceController() = default;
    // hasLibrary: whether the application's library document has its album manager.
    DPAPServiceController(DPAPServiceLauncher* launcher, DPAPServiceConnector* connector,
                          std::function<bool()> hasLibrary);
    ~DPAPServiceController() override;

    void startService();
    void shutdownService();
    bool isService() const;
    // Raises NSObjectNotAvailableException without a task (and no configured name).
    std::string serviceName() const;
    // The service's number of sessions; 0 when the call failed. Raises NSObjectNotAvailableException without a proxy.
    int sessionCount();
    void defaultsDidChange();

    void _appWaitTimerDidFire();
    void _initServiceTaskInMainThread();
    bool _initServiceProxy();
    void _handleServiceFailure();
    void _serviceTaskDidTerminate();
    void _clearServiceIvars();
    bool _performProxySelector(void (DPAPServiceDOProtocol::*selector)());
    void _xmlDidWrite();
    std::string _serviceLaunchPath() const;
    std::vector<std::string> _serviceLaunchArguments() const;
    bool _isAlbumSpecific() const;
    // "DPAPService.registeredName" (read once); nullopt when not set.
    static std::optional<std::string> _defaultsBasedServiceName();

    bool isPseudoTask() const { return mIsPseudoTask; }
    bool hasTask() const { return mServiceTask != nullptr; }
    void setRetryInterval(double seconds) { mRetryInterval = seconds; }

private:
    void post(const NSStringConstant& name);

    std::shared_ptr<DPAPServiceTask> mServiceTask;
    std::shared_ptr<DPAPServiceDOProtocol> mServiceProxy;
    bool mInShutdown = false;
    bool mIsPseudoTask = false;
    bool mDidRetryServiceInitialization = false;

    DPAPServiceLauncher* mLauncher = nullptr;
    DPAPServiceConnector* mConnector = nullptr;
    std::function<bool()> mHasLibrary;
    id mXMLObserver;
    double mRetryInterval = 0.5;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
