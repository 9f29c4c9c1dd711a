// Kestro Library Upgrade Tool: finds a library kept by an older version of
// Kestro, converts it to the current library format and quits.
//
// Start-up: the support library and its thread scheduler come up first and
// are torn down by the exit handler; then the defaults are registered and the
// library location is read from the application's preferences.
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "support/SupportFrame.h"
#include "support/Threads.h"
#include "Utils/PreferenceKeys.h"

#include <cstdio>
#include <cstdlib>

namespace {

void ExitCleanup()
{
    ThreadSchedulerTerminate();
    SupportLibraryTerminate();
}

} // namespace

int main(int argc, char **argv)
{
    (void)SupportLibraryInitialize();
    (void)ThreadSchedulerInitialize();
    std::atexit(ExitCleanup);
    NSThread::setMainThread();
    NSUserDefaults::setArguments(argc, argv);

    makeRef<PreferenceKeys>()->assureDefaults();

    Ref<NSString> root = NSUserDefaults::standardUserDefaults()->stringForKey("RootDirectory"_ns);
    std::puts("Kestro Library Upgrade Tool");
    if (root && root->length() > 0)
        std::printf("Library: %s\n", root->UTF8String().c_str());
    else
        std::puts("Library: none chosen (set RootDirectory, e.g. -RootDirectory /path/to/library)");
    std::puts("The library upgrade is not available in this build yet; nothing was changed.");
    return 0;
}
