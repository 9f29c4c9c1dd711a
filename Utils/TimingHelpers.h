// Timing helpers: an ease curve for animations, microsecond clocks and a
// timer object that logs how long the code of its scope took.
#pragma once
#include "platform/Foundation/NSString.h"
#include <cstdint>

// (1 - cos(pi x)) / 2: 0 at 0, 0.5 at 0.5, 1 at 1, flat at both ends.
double EaseInOutCosine(double x);
uint64_t MicrosecondsNow();  // since system start-up
double CurrentTimeInMicroseconds();
double CurrentTimeInSeconds();

// Logs "Timed code section "<label>": <seconds> s; <comment>" to the console
// log when it goes out of scope, if enabled.
class TimedCodeSection {
public:
    TimedCodeSection(const Ref<NSString> &label, bool enabled);
    TimedCodeSection(const char *label, bool enabled);
    explicit TimedCodeSection(bool enabled);
    ~TimedCodeSection();
    TimedCodeSection(const TimedCodeSection &) = delete;
    TimedCodeSection &operator=(const TimedCodeSection &) = delete;

    void appendComment(const Ref<NSString> &text);
    // The line the section writes when it ends after `elapsedSeconds`.
    Ref<NSString> reportLine(double elapsedSeconds) const;

private:
    bool mEnabled;
    uint64_t mStart;
    Ref<NSString> mLabel;
    Ref<NSString> mComment;
};
