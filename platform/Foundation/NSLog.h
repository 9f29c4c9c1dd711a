// Console logging: NSLog writes one line to standard error, prefixed with the
// local date and time (milliseconds), the process name and "[pid:thread]":
//   2026-12-17 10:38:37.123 Kestro[4711:4712] message
// The format is printf-style with %@ for objects (NSString::stringWithFormat).
#pragma once

#include "platform/Foundation/NSString.h"

#include <functional>
#include <string>

// Writes the finished text as one line (a newline is added when missing).
void NSLogString(const Ref<NSString> &text);

template <class... A>
void NSLog(const Ref<NSString> &format, const A &...args) {
    NSLogString(NSString::stringWithFormat(format, args...));
}
template <class... A>
void NSLog(const char *format, const A &...args) {
    NSLogString(NSString::stringWithFormat(format, args...));
}

namespace kr {
// Replaces the destination of NSLog lines (tests capture them); the sink gets
// each whole line including its prefix and newline. An empty function
// restores standard error.
void setLogSink(std::function<void(const std::string &line)> sink);
// The prefix NSLog puts before a message.
std::string logLinePrefix();
}  // namespace kr
