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
#include "app/MainMenu.h"
#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/ImageIO/ImageIO.h"
#include "support/SupportFrame.h"
#include "support/Threads.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char *kUsage =
    "Usage: %s [-RootDirectory PATH] [-KRAnswerDefaults YES] [-KRDisplay virtual|sdl]\n"
    "\n"
    "Upgrades a library kept by an older version of Kestro to the current format.\n"
    "\n"
    "  -RootDirectory PATH      the library to upgrade (default: the stored RootDirectory)\n"
    "  -KRAnswerDefaults YES    answer the window and every question with its default\n"
    "  -KRDisplay virtual|sdl   mirror the window on the terminal, or show it on the display\n"
    "  -h, --help               print this text and exit\n"
    "\n"
    "Exit status: 0 upgraded, 1 not upgraded (the library is as it was), 2 already current.\n";

// "-h" or "--help" given as an argument of its own (not as the value of a
// "-Key value" pair).
bool helpAsked(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help"))
            return true;
        if (argv[i][0] == '-' && i + 1 < argc)
            ++i;  // its value
    }
    return false;
}

// Without a terminal, without a display and without being told, no one can
// press a button: the window and every alert answer their defaults, and the
// run says so.
void answerDefaultsWhenNoOneCanAnswer()
{
    if (KRAnswerDefaults() || (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)))
        return;
    if (KRWindowServer::shared()->kind() != KRDisplayKind::Virtual)
        return;
    KRSetAnswerDefaults(1);
    KRTerminalFrontEnd::install(
        std::make_unique<KRTerminalFrontEnd>(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, false, true));
    std::fputs("No terminal and no display: the upgrade window and every question are answered with their "
               "defaults.\n",
               stderr);
}

void ExitCleanup()
{
    ThreadSchedulerTerminate();
    SupportLibraryTerminate();
}

// The application's main layout: the application object (of the program's
// own class), its delegate and its main menu.
AppController *KRBuildMainMenuLayout()
{
    NSApplication::setPrincipalClass(ExtendedApplication::classObject());
    NSApplication *application = NSApplication::sharedApplication();
    static Ref<AppController> delegate = makeRef<AppController>();
    application->setDelegate(delegate.get());
    KRInstallMainMenu();
    return delegate.get();
}

}  // namespace

int main(int argc, char **argv)
{
    if (helpAsked(argc, argv)) {
        std::printf(kUsage, argc > 0 ? argv[0] : "KestroLibraryUpgradeTool");
        return 0;
    }
    KRImageIOInitialize();  // before any thread: it sets environment variables
    (void)SupportLibraryInitialize();
    (void)ThreadSchedulerInitialize();
    std::atexit(ExitCleanup);
    NSThread::setMainThread();
    NSUserDefaults::setArguments(argc, argv);
    answerDefaultsWhenNoOneCanAnswer();

    KRInstallAppServices();
    AppController *delegate = KRBuildMainMenuLayout();
    NSApplication::setExitHandler([delegate](int) {
        delegate->awaitTerminateQueue();
        std::fflush(nullptr);
        std::exit(delegate->exitStatus());
    });
    NSApplication::sharedApplication()->setLaunchArguments(std::vector<std::string>(argv, argv + argc));
    NSApplication::sharedApplication()->run();
    return delegate->exitStatus();
}
