#include "Utils/TimingHelpers.h"

#include "platform/Foundation/NSLog.h"
#include "support/Threads.h"

#include <cmath>

double EaseInOutCosine(double x) { return (1.0 - std::cos(M_PI * x)) / 2.0; }

uint64_t MicrosecondsNow() { return MonotonicMicroseconds(); }

double CurrentTimeInMicroseconds() { return static_cast<double>(MicrosecondsNow()); }

double CurrentTimeInSeconds() { return CurrentTimeInMicroseconds() * 1e-6; }

TimedCodeSection::TimedCodeSection(const Ref<NSString> &label, bool enabled)
    : mEnabled(enabled), mStart(MicrosecondsNow()), mLabel(label) {}

TimedCodeSection::TimedCodeSection(const char *label, bool enabled)
    : TimedCodeSection(label ? NSString::stringWithUTF8String(label) : nullptr, enabled) {}

TimedCodeSection::TimedCodeSection(bool enabled) : TimedCodeSection(Ref<NSString>(), enabled) {}

TimedCodeSection::~TimedCodeSection() {
    if (mEnabled) NSLogString(reportLine(static_cast<double>(MicrosecondsNow() - mStart) * 1e-6));
}

void TimedCodeSection::appendComment(const Ref<NSString> &text) {
    if (!text) return;
    mComment = mComment ? mComment->stringByAppendingString(text) : text;
}

Ref<NSString> TimedCodeSection::reportLine(double elapsedSeconds) const {
    Ref<NSString> labelPart = mLabel ? NSString::stringWithFormat("\"%@\"", mLabel) : ""_ns;
    Ref<NSString> commentPart = mComment ? NSString::stringWithFormat("; %@", mComment) : ""_ns;
    return NSString::stringWithFormat("Timed code section %@:%7.5lg s %@", labelPart, elapsedSeconds, commentPart);
}
