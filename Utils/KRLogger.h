// The diagnostic logger: finished, tab-separated lines with a domain go to
// standard output, to a log file on the user's desktop, or both, each target
// switched and filtered by domain through user defaults read once, when the
// shared logger is made:
//   "KRLogger_Console" (boolean, default on), "KRLogger_File" (default off),
//   "KRLogger_Console_Filter", "KRLogger_File_Filter": "+,A,B" passes only
//   the domains A and B, "-,A" every domain but A; anything else filters
//   nothing. Elements are taken exactly as written (blanks count).
// The file is "~/Desktop/<program>_<YYYYMMDDhhmm>.krlog", opened for
// appending at the first line that reaches it. Lines are written as they
// are, never used as a format.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdio>
#include <mutex>

class KRLogger : public NSObject {
    KR_DECLARE_CLASS(KRLogger, NSObject)
public:
    // The header written once to each target before its first line (with
    // its newline, 108 bytes).
    static constexpr const char *kHeader =
        "<domain>\t<key>\t<mode>\t<message>\t<file:line>\t<current time>\t<thread pointer>\t<main thread "
        "bool>\t<event time>\n";

    KRLogger();  // reads the four defaults
    ~KRLogger() override;

    // +log:domain: and +betterCFShow:domain:value: (through the shared logger)
    static void log(const Ref<NSString> &line, const Ref<NSString> &domain);
    static void betterCFShow(const Ref<NSString> &label, const Ref<NSString> &domain, const id &value);
    // -log:domain: and -betterCFShow:domain:value:
    void logDomain(const Ref<NSString> &line, const Ref<NSString> &domain);
    void betterCFShowDomain(const Ref<NSString> &label, const Ref<NSString> &domain, const id &value);

    // -_domain:passesFilter:
    bool _domain(const Ref<NSString> &domain, const Ref<NSArray> &passesFilter) const;
    // The filter of a defaults string, nil when it filters nothing.
    static Ref<NSArray> _filterFromString(const Ref<NSString> &text);

    static Ref<KRLogger> sharedLogger();
    // Forgets the shared logger (closing its file), so that the next line
    // reads the defaults again; for tests.
    static void resetSharedLogger();

    // The path the log file gets when it is opened now.
    static Ref<NSString> logFilePath();

private:
    template <class Write>
    void writeToTargets(const Ref<NSString> &domain, Write write);

    bool _logToFile = false;
    bool _logToConsole = true;
    FILE *_fp = nullptr;
    Ref<NSArray> _fileFilter;
    Ref<NSArray> _consoleFilter;
    bool _firstFile = true;
    bool _firstConsole = true;
    std::mutex mLock;
};

namespace kr_logger {
Ref<NSString> buildLine(const Ref<NSString> &domain, const Ref<NSString> &key, int mode, const char *file,
                        unsigned long line, const Ref<NSString> &message);
Ref<NSString> buildBriefLine(const Ref<NSString> &domain, const Ref<NSString> &key, int mode,
                             const Ref<NSString> &message);
}  // namespace kr_logger

// The nine-field line: domain, key, mode, message, [file:line], current time,
// thread, main-thread flag, event time.
template <class... A>
void KRLoggerLog(const Ref<NSString> &domain, const Ref<NSString> &key, int mode, const char *file,
                 unsigned long line, const Ref<NSString> &format, const A &...args) {
    KRLogger::log(kr_logger::buildLine(domain, key, mode, file, line, NSString::stringWithFormat(format, args...)),
                  domain);
}

// The short line: domain, an empty field, key, mode, message.
template <class... A>
void KRLoggerLogBrief(const Ref<NSString> &domain, const Ref<NSString> &key, int mode, const char *file,
                      unsigned long line, const Ref<NSString> &format, const A &...args) {
    KRLogger::log(kr_logger::buildBriefLine(domain, key, mode, NSString::stringWithFormat(format, args...)), domain);
}

// The platform's console log, without logger or filter.
template <class... A>
void DebugLog(const Ref<NSString> &format, const A &...args) {
    NSLog(format, args...);
}

// A readable, indented dump of a property-list-like value.
void BetterCFShowPrint(FILE *stream, const id &value, int depth, const char *name);
