// Shared fixtures of the import tests: a pinned environment (a private home,
// UTC, the C locale), a scratch folder, whole-file reads and writes, and an
// alert backend that answers from a script.
#pragma once
#include "DB/DBAlert.h"
#include "Import/ImportIO.h"
#include "tests/images/ImagesTestSupport.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/ImageIO/ImageIO.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace import_test {

using kr_test::readAll;
using kr_test::writeAll;

// A private folder of a test, removed with everything in it.
class ScratchFolder : public kr_test::ScratchFolder {
public:
    Ref<NSString> operator/(const std::string &component) const {
        return path()->stringByAppendingPathComponent(NSString::stringWithUTF8String(component));
    }
    std::string file(const std::string &component) const { return (*this / component)->UTF8String(); }
};

// The environment every import test runs in, set once per process.
inline void pinEnvironment() {
    static ScratchFolder *home = [] {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        tzset();
        auto *folder = new ScratchFolder();
        setenv("HOME", folder->path()->UTF8String().c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder->path()->UTF8String().c_str(), 1);
        NSUserDefaults::setDefaultsRoot(folder->path());
        NSUserDefaults::resetStandardUserDefaults();
        // No display and no one to ask: a window run modally without a
        // test's own screen takes its default button, as a script's would.
        setenv("KR_DISPLAY", "virtual", 1);
        KRSetAnswerDefaults(1);
        KRImageIOInitialize();  // its environment settings before the import's threads
        return folder;
    }();
    (void)home;
}

// Answers alerts from a list of button indexes (then the first button) and
// records their title keys.
class ScriptedAlerts : public DBAlertBackend {
public:
    explicit ScriptedAlerts(std::deque<int> answers = {}) : mAnswers(std::move(answers)) { DBSetAlertBackend(this); }
    ~ScriptedAlerts() override { DBSetAlertBackend(nullptr); }
    int runAlert(const DBAlertRequest &request) override {
        titles.push_back(request.titleKey ? request.titleKey->UTF8String() : std::string());
        messages.push_back(request.message ? request.message->UTF8String() : std::string());
        if (onShow) onShow();
        if (mAnswers.empty()) return 0;
        int answer = mAnswers.front();
        mAnswers.pop_front();
        return answer;
    }
    std::vector<std::string> titles;
    std::vector<std::string> messages;
    std::function<void()> onShow;  // runs while an alert shows

private:
    std::deque<int> mAnswers;
};

// A virtual screen of the test's own: its scripted steps answer the
// import's panels (a step waits up to about a minute for its panel).
class PanelScreen {
public:
    PanelScreen() {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
        NSApplication::sharedApplication();
        screen = KRVirtualScreen::current();
        screen->setScriptPatience(60000);
    }
    ~PanelScreen() {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(nullptr);  // the program's screen again: it answers modal panels
    }
    // The button of a window that sends the action (null when none does).
    static NSButton *button(NSWindow *window, const char *action) {
        return window ? find(window->contentView(), SEL(action)) : nullptr;
    }
    // Clicks the button of the modal window that sends the action.
    void click(const char *action) {
        screen->scriptClick([action] { return button(NSApp ? NSApp->modalWindow() : nullptr, action); }, action);
    }
    // Reads the paths the failed-file panel lists when it shows, then
    // presses its OK.
    void answerFailedList(std::string &listed) { answerFailedList(screen, listed); }
    // The same on a screen the test made itself.
    static void answerFailedList(KRVirtualScreen *on, std::string &listed) {
        on->script(
            [&listed] {
                NSWindow *window = NSApp ? NSApp->modalWindow() : nullptr;
                if (!button(window, "failedPanelOK:")) return false;
                NSTextView *text = findText(window->contentView());
                listed = text ? text->string()->UTF8String() : "";
                return true;
            },
            "the failed list");
        on->scriptClick([] { return button(NSApp ? NSApp->modalWindow() : nullptr, "failedPanelOK:"); },
                        "failedPanelOK:");
    }
    KRVirtualScreen *screen = nullptr;

private:
    static NSTextView *findText(NSView *view) {
        if (auto *text = dynamic_cast<NSTextView *>(view)) return text;
        const Ref<NSArray> subviews = view->subviews();
        for (const id &sub : *subviews)
            if (NSTextView *text = findText(kr_cast<NSView>(sub.get()))) return text;
        return nullptr;
    }
    static NSButton *find(NSView *view, SEL action) {
        if (auto *b = dynamic_cast<NSButton *>(view); b && b->action() == action) return b;
        const Ref<NSArray> subviews = view->subviews();
        for (const id &sub : *subviews)
            if (NSButton *b = find(kr_cast<NSView>(sub.get()), action)) return b;
        return nullptr;
    }
};

// Runs a shell command with a deadline; its standard output and whether it
// ended well.
inline std::string sh(const std::string &command, bool *ok = nullptr) {
    std::string quoted;
    for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    std::string out;
    FILE *pipe = ::popen(("timeout 300 sh -c '" + quoted + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (ok) *ok = status == 0;
    return out;
}

inline std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The disk under the library reports plenty of room (1 TB free of 2 TB), so
// that no space alert depends on the machine the tests run on.
struct RoomyDisk {
    RoomyDisk() { ImportIO::setSystemForTesting({{}, {}, roomy}); }
    static int roomy(const char *, struct statvfs *out) {
        *out = {};
        out->f_frsize = out->f_bsize = 4096;
        out->f_blocks = fsblkcnt_t(2000000000000 / 4096);
        out->f_bavail = out->f_bfree = fsblkcnt_t(1000000000000 / 4096);
        return 0;
    }
    ~RoomyDisk() { ImportIO::setSystemForTesting({}); }
};

}  // namespace import_test
