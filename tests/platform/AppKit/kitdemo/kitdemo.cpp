// kitdemo: a small program of the window kit, for trying the kit and for the
// terminal front-end's tests. One window (a title, a description, Quit and
// Continue, a progress bar) laid out by a builder function; Continue runs 20
// steps of work in a modal session, then an alert says it is finished and the
// program quits.
//
//   kitdemo                          on a display, or mirrored on the terminal
//   kitdemo -KRDisplay virtual -KRAnswerDefaults YES     for scripts
//   kitdemo -KRDemoStart YES         starts the work at once
#include "platform/AppKit/AppKit.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <chrono>
#include <thread>

namespace {

class DemoController : public NSObject, public NSApplicationDelegate {
    KR_DECLARE_CLASS(DemoController, NSObject)
public:
    DemoController() = default;

    // Outlets (plain pointers, set by the builder).
    NSWindow *mWindow = nullptr;
    NSTextField *mTitle = nullptr;
    NSTextField *mDescription = nullptr;
    NSButton *mQuitButton = nullptr;
    NSButton *mContinueButton = nullptr;
    NSProgressIndicator *mProgress = nullptr;
    Ref<NSWindow> mWindowHold;

    void awakeFromNib() {
        mWindow->center();
        mProgress->setHidden(true);
    }

    void quit(const id &) { NSApp->terminate(nullptr); }

    void continueWork(const id &) {
        mQuitButton->setHidden(true);
        mContinueButton->setHidden(true);
        mDescription->setStringValue("Working on the demonstration..."_ns);
        mProgress->setHidden(false);
        mProgress->setIndeterminate(false);
        mProgress->setMinValue(0);
        mProgress->setMaxValue(1);
        mProgress->setDoubleValue(0);
        NSModalSession session = NSApp->beginModalSessionForWindow(mWindow);
        for (int step = 1; step <= 20; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the work of one step
            mProgress->setDoubleValue(step / 20.0);
            mWindow->displayIfNeeded();
            NSApp->runModalSession(session);
        }
        NSApp->endModalSession(session);
        mDescription->setStringValue("Finished."_ns);
        mWindow->displayIfNeeded();
        auto alert = makeRef<NSAlert>();
        alert->setMessageText("The demonstration is finished."_ns);
        alert->setInformativeText("Twenty steps were done."_ns);
        alert->addButtonWithTitle("Quit"_ns);
        alert->addButtonWithTitle("Stay"_ns);
        if (alert->runModal() == NSAlertFirstButtonReturn) NSApp->terminate(nullptr);
    }

    void applicationDidFinishLaunching(NSNotification *) override {
        mWindow->makeKeyAndOrderFront(nullptr);
        NSApp->setMainInterfaceWindow(mWindow);
        if (NSUserDefaults::standardUserDefaults()->boolForKey("KRDemoStart"_ns)) continueWork(nullptr);
    }
};

KR_DEFINE_CLASS(DemoController, NSObject)
KR_METHODS(DemoController) {
    cls.addMethod("quit:", &DemoController::quit);
    cls.addMethod("continueWork:", &DemoController::continueWork);
}

// The window layout: the views with their final classes, the outlets and
// actions connected, then awakeFromNib.
void buildDemoWindow(DemoController *owner) {
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 460, 200), NSTitledWindowMask | NSClosableWindowMask,
                                    NSBackingStoreBuffered, false);
    window->setTitle("Kit Demonstration"_ns);
    window->setBackgroundColor(NSColor::whiteColor());
    NSView *content = window->contentView();
    auto title = NSTextField::labelWithString("A window of the kit"_ns);
    title->setFont(NSFont::boldSystemFontOfSize(15));
    title->setFrame(NSMakeRect(20, 150, 420, 24));
    auto description = NSTextField::labelWithString("Press Continue to run twenty steps of work."_ns);
    description->setFrame(NSMakeRect(20, 110, 420, 24));
    auto progress = makeRef<NSProgressIndicator>(NSMakeRect(20, 70, 420, 20));
    auto quit = makeRef<NSButton>(NSMakeRect(240, 16, 96, 28));
    quit->setTitle("Quit"_ns);
    auto cont = makeRef<NSButton>(NSMakeRect(344, 16, 96, 28));
    cont->setTitle("Continue"_ns);
    for (const Ref<NSView> &v : {Ref<NSView>(title), Ref<NSView>(description), Ref<NSView>(progress),
                                 Ref<NSView>(quit), Ref<NSView>(cont)})
        content->addSubview(v);
    quit->setTarget(owner);
    quit->setAction(SEL("quit:"));
    cont->setTarget(owner);
    cont->setAction(SEL("continueWork:"));
    window->setDefaultButtonCell(cont->buttonCell());
    owner->mWindowHold = window;
    owner->mWindow = window.get();
    owner->mTitle = title.get();
    owner->mDescription = description.get();
    owner->mQuitButton = quit.get();
    owner->mContinueButton = cont.get();
    owner->mProgress = progress.get();
    owner->awakeFromNib();
}

}  // namespace

int main(int argc, char **argv) {
    NSUserDefaults::setArguments(argc, argv);
    NSApplication *app = NSApplication::sharedApplication();
    auto controller = makeRef<DemoController>();
    app->setDelegate(controller.get());
    buildDemoWindow(controller.get());
    app->run();
    return 0;
}
