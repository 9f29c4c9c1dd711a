// The controller of a separate sharing service with a fake launcher and
// connector: waiting for the library, the launch path and arguments, the
// connection attempts, forwarded calls, one relaunch after a failure, the
// shutdown and a service that runs already under a configured name.
#include "Sharing/Client/DPAPServiceController.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Calls {
    std::vector<std::string> list;
};

class FakeTask : public DPAPServiceTask {
public:
    bool isRunning() override { return running; }
    int processIdentifier() override { return 4242; }
    void terminate() override { running = false; }
    bool running = true;
    std::function<void()> onTerminate;
    void end() {
        running = false;
        onTerminate();
    }
};

class Launcher : public DPAPServiceLauncher {
public:
    std::shared_ptr<DPAPServiceTask> launch(const std::string& path, const std::vector<std::string>& arguments,
                                            std::function<void()> onTerminate) override {
        ++launches;
        lastPath = path;
        lastArguments = arguments;
        if (raise) NSException::raiseWithReason("NSInvalidArgumentException"_ns, "no such program"_ns);
        task = std::make_shared<FakeTask>();
        task->running = startsRunning;
        task->onTerminate = std::move(onTerminate);
        return task;
    }
    int launches = 0;
    bool raise = false, startsRunning = true;
    std::string lastPath;
    std::vector<std::string> lastArguments;
    std::shared_ptr<FakeTask> task;
};

class Proxy : public DPAPServiceDOProtocol {
public:
    explicit Proxy(Calls& calls) : mCalls(calls) {}
    void shutdown() override { record("shutdown"); }
    int sessionCount() override {
        record("sessionCount");
        return 3;
    }
    void defaultsDidChange() override { record("defaultsDidChange"); }
    void xmlDidChange() override { record("xmlDidChange"); }
    void didInitProxy() override { record("didInitProxy"); }
    bool broken = false;

private:
    void record(const char* call) {
        mCalls.list.push_back(call);
        if (broken) NSException::raiseWithReason("NSPortTimeoutException"_ns, "the connection went away"_ns);
    }
    Calls& mCalls;
};

class Connector : public DPAPServiceConnector {
public:
    explicit Connector(Calls& calls) : proxy(std::make_shared<Proxy>(calls)) {}
    std::shared_ptr<DPAPServiceDOProtocol> rootProxyForConnectionWithRegisteredName(const std::string& name,
                                                                                   double timeouts) override {
        names.push_back(name);
        lastTimeouts = timeouts;
        if (failures > 0) {
            --failures;
            if (failures % 2) NSException::raiseWithReason("NSPortTimeoutException"_ns, "not yet"_ns);
            return nullptr;
        }
        return proxy;
    }
    int failures = 0;
    double lastTimeouts = 0;
    std::vector<std::string> names;
    std::shared_ptr<Proxy> proxy;
};

class DPAPServiceControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(::testing::TempDir()) / ("dpapservice" + std::to_string(getpid()));
        fs::create_directories(root);
        setenv("HOME", root.c_str(), 1);
        NSUserDefaults::setDefaultsRoot(NSString::stringWithUTF8String(root.c_str()));
        NSUserDefaults::resetStandardUserDefaults();
        for (auto name : {kDPAPServiceControllerServiceDidStartNotification,
                          kDPAPServiceControllerServiceDidShutdownNotification})
            tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
                name, nullptr, [this](NSNotification* note) { notes.push_back(note->name()->UTF8String()); }));
    }
    void TearDown() override {
        for (auto& token : tokens) NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        NSUserDefaults::setDefaultsRoot(nullptr);  // nothing is written there at exit
        NSUserDefaults::resetStandardUserDefaults();
        fs::remove_all(root);
    }
    Ref<DPAPServiceController> make() {
        auto controller = makeRef<DPAPServiceController>(&launcher, &connector, [this] { return hasLibrary; });
        controller->setRetryInterval(0.05);
        return controller;
    }

    fs::path root;
    Calls calls;
    Launcher launcher;
    Connector connector{calls};
    bool hasLibrary = true;
    std::vector<id> tokens;
    std::vector<std::string> notes;
};

TEST_F(DPAPServiceControllerTest, WaitsForTheLibraryThenLaunchesAndConnects) {
    hasLibrary = false;
    auto controller = make();
    EXPECT_FALSE(controller->isPseudoTask());
    controller->startService();
    EXPECT_EQ(launcher.launches, 0);
    NSRunLoop::runUntil([] { return false; }, 0.7);
    EXPECT_EQ(launcher.launches, 0);
    hasLibrary = true;
    connector.failures = 2;
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return controller->isService(); }, 5));
    EXPECT_EQ(launcher.lastPath, (fs::read_symlink("/proc/self/exe").parent_path() / "KestroDPAPService").string());
    EXPECT_EQ(launcher.lastArguments, (std::vector<std::string>{"-DPAPService.ppid", std::to_string(getpid())}));
    EXPECT_EQ(connector.names, (std::vector<std::string>(3, "KestroDPAPService.4242")));
    EXPECT_EQ(connector.lastTimeouts, 5);
    EXPECT_EQ(controller->serviceName(), "KestroDPAPService.4242");
    EXPECT_EQ(calls.list, (std::vector<std::string>{"didInitProxy"}));
    EXPECT_EQ(notes, (std::vector<std::string>{"DPAPServiceControllerServiceDidStartNotification"}));

    EXPECT_EQ(controller->sessionCount(), 3);
    controller->defaultsDidChange();
    NSNotificationCenter::defaultCenter()->postNotificationName("AMXMLIsCurrent"_ns, nullptr);
    EXPECT_EQ(calls.list, (std::vector<std::string>{"didInitProxy", "sessionCount", "defaultsDidChange", "xmlDidChange"}));
    controller->startService();  // running: nothing
    EXPECT_EQ(launcher.launches, 1);

    controller->shutdownService();
    EXPECT_EQ(calls.list.back(), "shutdown");
    launcher.task->end();  // the expected end: no relaunch
    EXPECT_FALSE(controller->isService());
    EXPECT_EQ(launcher.launches, 1);
    EXPECT_EQ(notes.back(), "DPAPServiceControllerServiceDidShutdownNotification");
    NSNotificationCenter::defaultCenter()->postNotificationName("AMXMLIsCurrent"_ns, nullptr);
    EXPECT_EQ(calls.list.back(), "shutdown");
}

TEST_F(DPAPServiceControllerTest, AnUnexpectedEndRelaunchesOnce) {
    auto controller = make();
    controller->startService();
    ASSERT_TRUE(controller->isService());
    launcher.task->end();
    EXPECT_EQ(launcher.launches, 2);
    EXPECT_TRUE(controller->isService());
    launcher.task->end();
    EXPECT_EQ(launcher.launches, 2);  // the one relaunch is used
    EXPECT_FALSE(controller->isService());
    controller->startService();  // a new start may relaunch again
    EXPECT_EQ(launcher.launches, 3);
    EXPECT_TRUE(controller->isService());
}

TEST_F(DPAPServiceControllerTest, LaunchFailuresAndLostConnections) {
    launcher.raise = true;
    auto controller = make();
    controller->startService();
    EXPECT_EQ(launcher.launches, 2);  // first try and the relaunch, both raising
    EXPECT_FALSE(controller->hasTask());
    std::string raised;
    try {
        controller->serviceName();
    } catch (const NSExceptionError& error) {
        raised = error.name()->UTF8String();
    }
    EXPECT_EQ(raised, "NSObjectNotAvailableException");

    launcher.raise = false;
    connector.failures = 5;  // every attempt fails: fields cleared, the task ended
    controller->startService();
    EXPECT_EQ(connector.names.size(), 5u);
    EXPECT_FALSE(controller->isService());
    EXPECT_FALSE(launcher.task->running);
    EXPECT_EQ(notes.back(), "DPAPServiceControllerServiceDidShutdownNotification");

    controller->startService();
    ASSERT_TRUE(controller->isService());
    connector.proxy->broken = true;
    EXPECT_EQ(controller->sessionCount(), 0);
    EXPECT_FALSE(controller->isService());
}

TEST_F(DPAPServiceControllerTest, ARunningServiceUnderAConfiguredName) {
    NSUserDefaults::standardUserDefaults()->setObject("vnd.test.sharing"_ns, "DPAPService.registeredName"_ns);
    auto controller = make();
    EXPECT_TRUE(controller->isPseudoTask());
    EXPECT_EQ(controller->serviceName(), "vnd.test.sharing");
    controller->startService();
    EXPECT_EQ(launcher.launches, 0);
    EXPECT_EQ(connector.names, (std::vector<std::string>{"vnd.test.sharing"}));
    EXPECT_TRUE(controller->isService());
    controller->shutdownService();  // ended at once
    EXPECT_FALSE(controller->isService());
    EXPECT_EQ(calls.list, (std::vector<std::string>{"didInitProxy", "shutdown"}));
}

}  // namespace
