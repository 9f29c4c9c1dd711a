// The terminal front-end of the virtual screen.
//
// When the program runs on the virtual screen (no display, or
// "-KRDisplay virtual"), the window the program marks as its main interface
// is mirrored as text:
//
//     NSApp->setMainInterfaceWindow(window);   // the window to mirror
//
// Each time the window is redrawn the front-end reads its visible views in
// reading order (top to bottom, left to right): the window title, the texts
// of its text fields, its enabled buttons numbered for choosing
// ("[1] Quit  [2] Continue*", the default button starred), and its progress
// bars as one line that updates in place on a terminal
// ("[#########-----------]  45%  about 2 min left"; "working..." for an
// indeterminate bar). Lines are written only when they change.
//
// Answers:
// - "-KRAnswerDefaults YES": every alert answers its default button and the
//   main window's default button is pressed once when it first shows (when it
//   shows again, the application is told to terminate, so that scripts end).
// - From a terminal: a number typed on standard input presses that button of
//   the main window; alerts print their texts and buttons and read a number
//   (an empty line takes the default).
// - Neither: alerts answer their default and say so on standard error.
// Windows run modally (runModalForWindow) are mirrored and answered the same
// way through their default button. File panels ask for a path on the
// terminal; where no one can be asked they are cancelled.
//
// The front-end is installed by KRWindowServer::shared() when it makes the
// virtual screen for the program, and beside the real display when the
// program is told to answer defaults; tests that install their own virtual
// screen have none, and their alerts wait for scripted events.
#pragma once

#include "platform/AppKit/KRWindowServer.h"
#include "platform/Foundation/NSString.h"

#include <cstdio>
#include <string>
#include <vector>

class NSWindow;

class KRTerminalFrontEnd {
public:
    // in/out/err: descriptors; interactive: whether `in` is a terminal.
    KRTerminalFrontEnd(int in, int out, int err, bool interactive, bool answerDefaults);
    ~KRTerminalFrontEnd();

    // The installed front-end, or nil.
    static KRTerminalFrontEnd *current();
    static void install(std::unique_ptr<KRTerminalFrontEnd> frontEnd);

    // Called by the virtual screen when a window was redrawn.
    void windowUpdated(NSWindow *window);
    // Called when the window left the screen.
    void windowClosed(NSWindow *window);
    // A window run modally (runModalForWindow) was shown: it is mirrored and
    // answered as an alert is, by its default button (Return); a window
    // without an enabled default button is dismissed (abortModal) when no one
    // can be asked, and so is one whose default button does not end it.
    void modalWindowStarted(NSWindow *window);
    // A file panel's answer: a path typed on the terminal (false when no one
    // can be asked, or for an empty line: the panel is cancelled). Relative
    // paths are the caller's to resolve.
    bool askPath(const std::string &title, const std::string &message, const std::string &directory,
                 std::string &answer);
    // A line for the person at the terminal.
    void say(const std::string &line) { write(mOut, line + "\n"); }
    // An alert's answer: the index of the chosen button.
    NSUInteger answerAlert(const Ref<NSString> &message, const Ref<NSString> &informative,
                           const std::vector<std::string> &buttons, NSUInteger defaultIndex);
    bool answersDefaults() const { return mAnswerDefaults; }

    // The mirror's text of a window (without writing it), for tests.
    static std::vector<std::string> describeWindow(NSWindow *window, std::string *progressLine);
    // The progress line of a bar: fraction < 0 is indeterminate; secondsLeft
    // < 0 is unknown.
    static std::string progressLine(double fraction, double secondsLeft, int width = 20);

private:
    void write(int fd, const std::string &text);
    void readChoice();
    void pressDefaultOnce(NSWindow *window);
    void writeProgress(NSWindow *window);
    int mIn, mOut, mErr;
    bool mInteractive;
    bool mAnswerDefaults;
    std::vector<std::string> mLastLines;
    std::string mLastProgress;
    bool mProgressOpen = false;
    int mDefaultPresses = 0;
    bool mDefaultShown = false;
    double mProgressStart = -1;
    double mProgressStartFraction = 0;
    void *mInputSource = nullptr;
};
