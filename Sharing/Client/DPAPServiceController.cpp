#include "Sharing/Client/DPAPServiceController.h"

#include "Sharing/Client/ClientRaise.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

KR_DEFINE_CLASS(DPAPServiceController, NSObject)
KR_METHODS(DPAPServiceController) {}

namespace {

constexpr const char* kServiceProgram = "KestroDPAPService";
constexpr int kConnectAttempts = 5;

void LogException(const char* where, const NSExceptionError& error) {
    std::fprintf(stderr, "DPAPServiceController %s: %s\n", where, std::string(error.name()->UTF8String()).c_str());
}

// Runs the work on the main thread, waiting for it.
void OnMainThread(const std::function<void()>& work) {
    if (NSThread::isMainThread()) work();
    else NSRunLoop::mainRunLoop()->performInModes(work, {NSRunLoopCommonModes}, true);
}

}  // namespace

DPAPServiceController::DPAPServiceController(DPAPServiceLauncher* launcher, DPAPServiceConnector* connector,
                                             std::function<bool()> hasLibrary)
    : mLauncher(launcher), mConnector(connector), mHasLibrary(std::move(hasLibrary)) {
    mIsPseudoTask = _defaultsBasedServiceName().has_value();
}

DPAPServiceController::~DPAPServiceController() {
    if (mXMLObserver) NSNotificationCenter::defaultCenter()->removeObserver(mXMLObserver.get());
    mXMLObserver = nullptr;
    if (mServiceTask) mServiceTask->terminate();
    mServiceTask = nullptr;
    mServiceProxy = nullptr;
}

std::optional<std::string> DPAPServiceController::_defaultsBasedServiceName() {
    auto name = NSUserDefaults::standardUserDefaults()->stringForKey("DPAPService.registeredName"_ns);
    if (!name || name->length() == 0) return std::nullopt;
    return std::string(name->UTF8String());
}

bool DPAPServiceController::_isAlbumSpecific() const {
    return NSUserDefaults::standardUserDefaults()->boolForKey("DPAPService.isContainerSpecific"_ns);
}

bool DPAPServiceController::isService() const { return mIsPseudoTask ? mServiceProxy != nullptr : mServiceTask != nullptr; }

std::string DPAPServiceController::serviceName() const {
    if (mIsPseudoTask) return _defaultsBasedServiceName().value_or("");
    if (!mServiceTask) ClientRaise("NSObjectNotAvailableException", "DPAPServiceController", "serviceName");
    std::string name(kServiceProgram);
    name.append(".").append(std::to_string(mServiceTask->processIdentifier()));
    return name;
}

std::string DPAPServiceController::_serviceLaunchPath() const {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return (executable.parent_path() / kServiceProgram).string();
}

std::vector<std::string> DPAPServiceController::_serviceLaunchArguments() const {
    return {"-DPAPService.ppid", std::to_string(getpid())};
}

// ---------------------------------------------------------------- starting

void DPAPServiceController::startService() {
    if (isService()) return;
    if (mServiceTask) ClientRaise("NSInternalInconsistencyException", "DPAPServiceController", "startService");
    mDidRetryServiceInitialization = false;
    _appWaitTimerDidFire();
}

void DPAPServiceController::_appWaitTimerDidFire() {
    if (!mHasLibrary || !mHasLibrary()) {
        std::weak_ptr<bool> alive = mAlive;
        NSTimer::scheduledTimerWithTimeInterval(0.5, false, [this, alive](NSTimer*) {
            if (alive.lock()) _appWaitTimerDidFire();
        });
        return;
    }
    OnMainThread([this] { _initServiceTaskInMainThread(); });
}

void DPAPServiceController::_initServiceTaskInMainThread() {
    if (!mIsPseudoTask && mLauncher) {
        std::weak_ptr<bool> alive = mAlive;
        try {
            mServiceTask = mLauncher->launch(_serviceLaunchPath(), _serviceLaunchArguments(), [this, alive] {
                if (alive.lock()) _serviceTaskDidTerminate();
            });
        } catch (const NSExceptionError& error) {
            LogException("launch", error);
            mServiceTask = nullptr;
        }
    }
    if (!mIsPseudoTask && (!mServiceTask || !mServiceTask->isRunning())) {
        mServiceTask = nullptr;
        _handleServiceFailure();
        return;
    }
    if (!_initServiceProxy()) return;
    std::weak_ptr<bool> alive = mAlive;
    mXMLObserver = NSNotificationCenter::defaultCenter()->addObserverForName("AMXMLIsCurrent"_ns, nullptr,
                                                                            [this, alive](NSNotification*) {
                                                                                if (alive.lock()) _xmlDidWrite();
                                                                            });
}

bool DPAPServiceController::_initServiceProxy() {
    for (int attempt = 0; attempt < kConnectAttempts && !mServiceProxy && mConnector; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::duration<double>(mRetryInterval));
        try {
            mServiceProxy = mConnector->rootProxyForConnectionWithRegisteredName(serviceName(), 5);
        } catch (const NSExceptionError& error) {
            LogException("connect", error);
        }
    }
    if (!mServiceProxy) {
        std::fprintf(stderr, "DPAPServiceController: no connection to %s\n", kServiceProgram);
        _clearServiceIvars();
        return false;
    }
    _performProxySelector(&DPAPServiceDOProtocol::didInitProxy);
    post(kDPAPServiceControllerServiceDidStartNotification);
    return true;
}

// ---------------------------------------------------------------- calls

bool DPAPServiceController::_performProxySelector(void (DPAPServiceDOProtocol::*selector)()) {
    if (!mServiceProxy) return false;
    try {
        ((*mServiceProxy).*selector)();
    } catch (const NSExceptionError& error) {
        LogException("call", error);
        _clearServiceIvars();
        return false;
    }
    return true;
}

void DPAPServiceController::defaultsDidChange() {
    if (!isService()) return;
    if (!mServiceProxy) ClientRaise("NSObjectNotAvailableException", "DPAPServiceController", "defaultsDidChange");
    _performProxySelector(&DPAPServiceDOProtocol::defaultsDidChange);
}

void DPAPServiceController::_xmlDidWrite() { _performProxySelector(&DPAPServiceDOProtocol::xmlDidChange); }

int DPAPServiceController::sessionCount() {
    if (!mServiceProxy) ClientRaise("NSObjectNotAvailableException", "DPAPServiceController", "sessionCount");
    try {
        return mServiceProxy->sessionCount();
    } catch (const NSExceptionError& error) {
        LogException("sessionCount", error);
        _clearServiceIvars();
        return 0;
    }
}

// ---------------------------------------------------------------- ending

void DPAPServiceController::_clearServiceIvars() {
    if (mServiceTask) mServiceTask->terminate();
    mServiceTask = nullptr;
    mServiceProxy = nullptr;
    post(kDPAPServiceControllerServiceDidShutdownNotification);
}

void DPAPServiceController::shutdownService() {
    if (!isService()) return;
    mInShutdown = true;
    if (mXMLObserver) NSNotificationCenter::defaultCenter()->removeObserver(mXMLObserver.get());
    mXMLObserver = nullptr;
    if (!mServiceProxy) {
        if (mServiceTask) mServiceTask->terminate();
        return;
    }
    _performProxySelector(&DPAPServiceDOProtocol::shutdown);
    if (mIsPseudoTask) _serviceTaskDidTerminate();
}

void DPAPServiceController::_serviceTaskDidTerminate() {
    bool expected = mInShutdown;
    mInShutdown = false;
    if (!expected) {
        std::fprintf(stderr, "DPAPServiceController: %s ended unexpectedly\n", kServiceProgram);
        mServiceTask = nullptr;
    }
    _clearServiceIvars();
    if (!expected) _handleServiceFailure();
}

void DPAPServiceController::_handleServiceFailure() {
    if (mDidRetryServiceInitialization) return;
    mDidRetryServiceInitialization = true;
    OnMainThread([this] { _initServiceTaskInMainThread(); });
}

void DPAPServiceController::post(const NSStringConstant& name) {
    NSNotificationCenter::defaultCenter()->postNotificationName(name, Ref<NSObject>(this));
}
