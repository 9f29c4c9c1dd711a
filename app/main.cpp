// Kestro Library Upgrade Tool: finds a library kept by an older version of
// Kestro, converts it to the current library format and quits.
//
// Start-up: the support library and its thread scheduler come up first and
// are torn down by the exit handler; then the application object and its
// delegate are made and the event loop runs. Everything after that starts
// from the delegate (AppController), whose exit status the process ends with.
#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/ExtendedApplication.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "support/SupportFrame.h"
#include "support/Threads.h"

#include <cstdio>
#include <cstdlib>

namespace {

void ExitCleanup()
{
    ThreadSchedulerTerminate();
    SupportLibraryTerminate();
}

// The application's main layout: the application object (of the program's
// own class) and its delegate.
AppController *KRBuildMainMenuLayout()
{
    NSApplication::setPrincipalClass(ExtendedApplication::classObject());
    NSApplication *application = NSApplication::sharedApplication();
    static Ref<AppController> delegate = makeRef<AppController>();
    application->setDelegate(delegate.get());
    return delegate.get();
}

}  // namespace

int main(int argc, char **argv)
{
    // No image components to warm up on this system.
    (void)SupportLibraryInitialize();
    (void)ThreadSchedulerInitialize();
    std::atexit(ExitCleanup);
    NSThread::setMainThread();
    NSUserDefaults::setArguments(argc, argv);

    KRInstallAppServices();
    AppController *delegate = KRBuildMainMenuLayout();
    NSApplication::setExitHandler([delegate](int) {
        std::fflush(nullptr);
        std::exit(delegate->exitStatus());
    });
    NSApplication::sharedApplication()->run();
    return delegate->exitStatus();
}
