// KRHFriendlyException: an exception that records the stack of the thread
// that makes it and names it in its reason ("…\nWhere it all went wrong:\n"
// and one line per frame, the exception machinery left out, up to the
// program's main). Installed with poseAs, it stands in for every exception
// the process raises afterwards.
//
// Stack lines have the form "0x…: function (in module)": C++ members read
// "-[Class member]", so that the lines of NSException and of this class are
// recognised and left out.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSString.h"

class KRHFriendlyException : public NSException {
    KR_DECLARE_CLASS(KRHFriendlyException, NSException)
public:
    KRHFriendlyException() = default;
    // initWithName:reason:userInfo: — the user information copied (a new
    // dictionary for nil) with the stack trace in it, filled at once.
    KRHFriendlyException(const Ref<NSString> &name, const Ref<NSString> &reason, const Ref<NSDictionary> &userInfo);

    // The first call makes every exception raised afterwards a KRHFriendlyException; later calls do nothing.
    static void poseAs();
    static bool isPosing();

    // reason() and description() give the reason with the trace after it.
    [[noreturn]] void raise() const { NSException::raise(); }
    // The trace in the user information (nil when there is none).
    Ref<NSMutableString> _stackTrace() const;
    // Fills an empty trace, unless the thread is making a trace already.
    void _generateStackTrace() const;

    // The current thread's stack as text (capacity 1024).
    static Ref<NSMutableString> symbolsForCurrentThreadStack();
    static Ref<NSMutableString> stackTrace() { return symbolsForCurrentThreadStack(); }
    // One line per frame of the current thread, or nil without the system's stack service.
    static Ref<NSArray> _symbolsForCurrentThreadStack();
    static void _appendSymbolsForCurrentThreadStackToString(const Ref<NSMutableString> &text);
    // The filter over given lines: machinery lines out, each line indented
    // and ended, nothing after the main (or start) line; without lines the
    // no-symbol line.
    static void _appendSymbolsToString(const Ref<NSArray> &lines, const Ref<NSMutableString> &text);

private:
    KRHFriendlyException(const Ref<NSString> &name, const Ref<NSString> &reason, const Ref<NSDictionary> &prepared, int);
    static Ref<NSString> withTrace(const Ref<NSString> &reason, const Ref<NSDictionary> &prepared);
    static void fillTrace(const Ref<NSMutableString> &trace);
};

// The keys the exception keeps in its user information and in the thread's dictionary.
inline constexpr NSStringConstant KRHFriendlyExceptionStackTraceKey{"KRHFriendlyException Stack Trace"};
inline constexpr NSStringConstant KRHFriendlyExceptionGateKey{"KRHFriendlyException gate"};
