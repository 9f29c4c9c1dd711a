#include "platform/AppKit/KRTerminalFrontEnd.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {
std::unique_ptr<KRTerminalFrontEnd> &slot() {
    static auto *s = new std::unique_ptr<KRTerminalFrontEnd>;
    return *s;
}

struct Item {
    NSRect base;
    NSView *view;
};

// The visible views of a window in reading order: top to bottom, then left to right.
void collect(NSView *view, std::vector<Item> &out) {
    if (view->isHidden()) return;
    out.push_back({view->convertRectToView(view->bounds(), nullptr), view});
    for (auto &sub : view->subviewList()) collect(sub.get(), out);
}

std::vector<Item> readingOrder(NSWindow *window) {
    std::vector<Item> items;
    if (window->contentView()) collect(window->contentView(), items);
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        CGFloat ta = std::round(NSMaxY(a.base)), tb = std::round(NSMaxY(b.base));
        return ta != tb ? ta > tb : a.base.origin.x < b.base.origin.x;
    });
    return items;
}

std::vector<NSButton *> choosableButtons(NSWindow *window) {
    std::vector<NSButton *> buttons;
    for (const Item &item : readingOrder(window))
        if (auto *b = kr_cast<NSButton>(item.view); b && b->isEnabled() && b->title()->length() > 0) buttons.push_back(b);
    return buttons;
}

bool isDefault(NSButton *b) { return b->keyEquivalent() && b->keyEquivalent()->isEqualToString("\r"_ns); }

std::string formatSecondsLeft(double seconds) {
    if (seconds < 0 || !std::isfinite(seconds)) return "";
    char buf[64];
    if (seconds < 60) std::snprintf(buf, sizeof buf, "about %d s left", static_cast<int>(std::ceil(seconds)));
    else std::snprintf(buf, sizeof buf, "about %d min left", static_cast<int>(std::ceil(seconds / 60)));
    return buf;
}

// Reads one line from the descriptor (blocking); false at end of input.
bool readLine(int fd, std::string &line) {
    line.clear();
    char c;
    for (;;) {
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return !line.empty();
        if (c == '\n') return true;
        if (line.size() < 256) line += c;
    }
}

long parseChoice(const std::string &text) {
    char *end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    while (end && (*end == ' ' || *end == '\r')) ++end;
    return (end && *end == 0 && !text.empty()) ? n : -1;
}
}  // namespace

KRTerminalFrontEnd::KRTerminalFrontEnd(int in, int out, int err, bool interactive, bool answerDefaults)
    : mIn(in), mOut(out), mErr(err), mInteractive(interactive), mAnswerDefaults(answerDefaults) {}

KRTerminalFrontEnd::~KRTerminalFrontEnd() {
    if (mInputSource) {
        static_cast<KRRunLoopSource *>(mInputSource)->invalidate();
        static_cast<KRRunLoopSource *>(mInputSource)->release();
    }
}

KRTerminalFrontEnd *KRTerminalFrontEnd::current() { return slot().get(); }

void KRTerminalFrontEnd::install(std::unique_ptr<KRTerminalFrontEnd> frontEnd) { slot() = std::move(frontEnd); }

void KRTerminalFrontEnd::write(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string KRTerminalFrontEnd::progressLine(double fraction, double secondsLeft, int width) {
    if (fraction < 0) return "[" + std::string(static_cast<size_t>(width), '~') + "]  working...";
    fraction = std::clamp(fraction, 0.0, 1.0);
    int filled = static_cast<int>(std::lround(fraction * width));
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(width - filled), '-') + "]";
    char pct[16];
    std::snprintf(pct, sizeof pct, " %3d%%", static_cast<int>(std::floor(fraction * 100 + 1e-9)));
    line += pct;
    std::string left = formatSecondsLeft(secondsLeft);
    if (!left.empty()) line += "  " + left;
    return line;
}

std::vector<std::string> KRTerminalFrontEnd::describeWindow(NSWindow *window, std::string *progress) {
    std::vector<std::string> lines;
    if (!window) return lines;
    if (window->title()->length()) lines.push_back("== " + std::string(window->title()->UTF8String()) + " ==");
    std::string buttons;
    int number = 0;
    if (progress) progress->clear();
    for (const Item &item : readingOrder(window)) {
        if (auto *b = kr_cast<NSButton>(item.view)) {
            if (!b->isEnabled() || b->title()->length() == 0) continue;
            buttons += (buttons.empty() ? "" : "  ") + ("[" + std::to_string(++number) + "] ") +
                       b->title()->UTF8String() + (isDefault(b) ? "*" : "");
        } else if (auto *f = kr_cast<NSTextField>(item.view)) {
            std::string text = f->stringValue()->UTF8String();
            if (!text.empty()) lines.push_back(text);
        } else if (auto *bar = kr_cast<NSProgressIndicator>(item.view); bar && progress && progress->empty()) {
            *progress = progressLine(bar->isIndeterminate() ? -1 : bar->fraction(), -1);
        }
    }
    if (!buttons.empty()) lines.push_back(buttons);
    return lines;
}

void KRTerminalFrontEnd::windowClosed(NSWindow *window) {
    if (!NSApp || window != NSApp->mainInterfaceWindow()) return;
    if (mProgressOpen) write(mOut, "\n");
    mProgressOpen = false;
    mLastLines.clear();
    mLastProgress.clear();
}

void KRTerminalFrontEnd::windowUpdated(NSWindow *window) {
    if (!NSApp || window != NSApp->mainInterfaceWindow() || !window->isVisible()) return;
    std::string progress;
    std::vector<std::string> lines = describeWindow(window, &progress);
    if (lines != mLastLines) {
        // Only the lines that were not on show: a new description does not
        // repeat the title and the buttons.
        std::string text = mProgressOpen ? "\n" : "";
        for (const std::string &l : lines)
            if (std::find(mLastLines.begin(), mLastLines.end(), l) == mLastLines.end()) text += l + "\n";
        write(mOut, text);
        mProgressOpen = false;
        mLastLines = lines;
        mLastProgress.clear();
    }
    if (progress.empty()) mProgressStart = -1;
    else writeProgress(window);
    if (mAnswerDefaults) pressDefaultOnce(window);
    else if (mInteractive && !mInputSource) readChoice();
}

// The progress line with the time left, estimated from the pace since the bar
// was first seen moving; off a terminal, one line per whole percent.
void KRTerminalFrontEnd::writeProgress(NSWindow *window) {
    NSProgressIndicator *bar = nullptr;
    for (const Item &item : readingOrder(window))
        if ((bar = kr_cast<NSProgressIndicator>(item.view))) break;
    double f = bar && !bar->isIndeterminate() ? bar->fraction() : -1;
    double now = KRClock::current().now();
    if (f >= 0 && (mProgressStart < 0 || f < mProgressStartFraction)) mProgressStart = now, mProgressStartFraction = f;
    double left = -1;
    if (f > mProgressStartFraction && now > mProgressStart)
        left = (now - mProgressStart) / (f - mProgressStartFraction) * (1 - f);
    std::string line = progressLine(f, left);
    std::string key = mInteractive ? line : progressLine(f, -1);
    if (key == mLastProgress) return;
    write(mOut, mInteractive ? "\r" + line + "\x1b[K" : line + "\n");
    mProgressOpen = mInteractive;
    mLastProgress = key;
}

void KRTerminalFrontEnd::pressDefaultOnce(NSWindow *window) {
    NSButton *defaultButton = nullptr;
    for (NSButton *b : choosableButtons(window))
        if (isDefault(b)) defaultButton = b;
    if (!defaultButton) {
        mDefaultShown = false;
        return;
    }
    if (mDefaultShown) return;
    mDefaultShown = true;
    Ref<NSButton> button(defaultButton);
    if (mDefaultPresses++ == 0) {
        write(mOut, std::string("-> ") + button->title()->UTF8String() + " (default)\n");
        NSRunLoop::mainRunLoop()->performInModes([button] { button->performClick(button); }, {NSDefaultRunLoopMode});
    } else {
        write(mErr, "The default answer was given already; the program is told to quit.\n");
        NSRunLoop::mainRunLoop()->performInModes([] { if (NSApp) NSApp->terminate(nullptr); }, {NSDefaultRunLoopMode});
    }
}

void KRTerminalFrontEnd::modalWindowStarted(NSWindow *window) {
    std::string text = mProgressOpen ? "\n" : "";
    mProgressOpen = false;
    for (const std::string &l : describeWindow(window, nullptr)) text += l + "\n";
    write(mOut, text);
    if (mInteractive && !mAnswerDefaults) {
        if (!mInputSource) readChoice();
        return;
    }
    NSButton *defaultButton = nullptr;
    for (NSButton *b : choosableButtons(window))
        if (isDefault(b)) defaultButton = b;
    std::string title = window->title()->UTF8String();
    Ref<NSWindow> keep(window);
    if (!defaultButton) {
        write(mErr, "No one to ask: the window \"" + title + "\" has no default button and was dismissed.\n");
        NSRunLoop::mainRunLoop()->performInModes([] { if (NSApp) NSApp->abortModal(); }, {NSModalPanelRunLoopMode});
        return;
    }
    std::string choice = defaultButton->title()->UTF8String();
    if (mAnswerDefaults) write(mOut, "-> " + choice + " (default)\n");
    else write(mErr, "No terminal to ask: the window \"" + title + "\" was answered with its default button \"" +
                         choice + "\".\n");
    Ref<NSButton> button(defaultButton);
    int errFd = mErr;
    NSRunLoop::mainRunLoop()->performInModes(
        [this, keep, button, errFd] {
            button->performClick(button);
            if (NSApp && NSApp->modalWindow() == keep.get() && !NSApp->isModalStopped()) {
                write(errFd, "The default button did not end the window; it was dismissed.\n");
                NSApp->abortModal();
            }
        },
        {NSModalPanelRunLoopMode});
}

void KRTerminalFrontEnd::readChoice() {
    // A number typed on the terminal presses that button of the main window.
    auto source = KRRunLoopSource::sourceWithFileDescriptor(mIn, POLLIN, [this](short) {
        std::string line;
        if (!readLine(mIn, line)) {
            static_cast<KRRunLoopSource *>(mInputSource)->invalidate();
            return;
        }
        NSWindow *window = NSApp ? (NSApp->modalWindow() ? NSApp->modalWindow() : NSApp->mainInterfaceWindow()) : nullptr;
        if (!window) return;
        std::vector<NSButton *> buttons = choosableButtons(window);
        long n = parseChoice(line);
        if (n >= 1 && n <= static_cast<long>(buttons.size())) {
            Ref<NSButton> b(buttons[static_cast<size_t>(n - 1)]);
            mProgressOpen = false;
            b->performClick(b);
        } else {
            write(mOut, "Type the number of a button.\n");
        }
    });
    source->retain();
    mInputSource = source.get();
    NSRunLoop::mainRunLoop()->addSource(source.get(), NSRunLoopCommonModes);
}

bool KRTerminalFrontEnd::askPath(const std::string &title, const std::string &message, const std::string &directory,
                                 std::string &answer) {
    answer.clear();
    std::string text = mProgressOpen ? "\n" : "";
    mProgressOpen = false;
    if (mAnswerDefaults || !mInteractive) {
        write(mErr, "No one to choose a file: the panel \"" + title + "\" was cancelled.\n");
        return false;
    }
    text += title + (message.empty() ? "" : ": " + message) + "\nIn " + directory + "\nType a path (empty: cancel): ";
    write(mOut, text);
    return readLine(mIn, answer) && !answer.empty();
}

NSUInteger KRTerminalFrontEnd::answerAlert(const Ref<NSString> &message, const Ref<NSString> &informative,
                                           const std::vector<std::string> &buttons, NSUInteger defaultIndex) {
    if (buttons.empty()) return 0;
    defaultIndex = std::min<NSUInteger>(defaultIndex, buttons.size() - 1);
    std::string text = mProgressOpen ? "\n" : "";
    mProgressOpen = false;
    text += std::string("Alert: ") + (message ? message->UTF8String() : "") + "\n";
    if (informative && informative->length()) text += std::string(informative->UTF8String()) + "\n";
    for (size_t i = 0; i < buttons.size(); ++i)
        text += (i ? "  " : "") + ("[" + std::to_string(i + 1) + "] ") + buttons[i] + (i == defaultIndex ? "*" : "");
    write(mOut, text + "\n");
    const std::string &fallback = buttons[defaultIndex];
    if (mAnswerDefaults) {
        write(mOut, "-> " + fallback + " (default)\n");
        return defaultIndex;
    }
    if (!mInteractive) {
        write(mErr, "No terminal to ask: the alert \"" + std::string(message ? message->UTF8String() : "") +
                        "\" was answered with its default button \"" + fallback + "\".\n");
        return defaultIndex;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        write(mOut, "Choose 1-" + std::to_string(buttons.size()) + " [" + std::to_string(defaultIndex + 1) + "]: ");
        std::string line;
        if (!readLine(mIn, line)) break;
        if (line.empty()) return defaultIndex;
        long n = parseChoice(line);
        if (n >= 1 && n <= static_cast<long>(buttons.size())) return static_cast<NSUInteger>(n - 1);
    }
    return defaultIndex;
}
