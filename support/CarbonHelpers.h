// Rectangle alignment of the classic drawing code (rectangles in integer
// coordinates with y growing downwards), and late binding of functions and
// constants of a system library by name.
#pragma once

#include "support/SafeCF.h"

#include <cstdint>

#ifndef KR_QUICKDRAW_RECT_DEFINED
#define KR_QUICKDRAW_RECT_DEFINED
// QuickDraw rectangle and point: 16-bit, top/left first. Rira/RiraInterface.h
// declares the same two records on purpose, under the same guard: the raster
// kernel library links nothing of the program, so it cannot take them from
// here. Keep the two copies identical; whichever header comes first defines them.
struct Rect {
    std::int16_t top, left, bottom, right;
};
struct Point {
    std::int16_t v, h;
};
#endif

enum : uint32_t {
    kAlignTop = 1,
    kAlignVerticalCentre = 2,
    kAlignBottom = 4,
    kAlignLeft = 16,
    kAlignHorizontalCentre = 32,
    kAlignRight = 64,
};

// Offsets rect so that the chosen edges or centres match those of reference.
// Top to bottom the flags 1, 4, 2 are tested in that order, left to right
// 16, 64, 32; the first that is set wins.
void AlignRect(const Rect *reference, Rect *rect, uint32_t flags);


// ---- Late binding
// A system library is named as the loader knows it ("libcurl.so.4"); a
// name "X.framework" stands for "libX.so". Answers the function's or the
// data's address, or null when the library or the name is missing.
void *LookupFrameworkSymbol(const char *frameworkName, const char *symbolName, bool isFunction);

// The stream properties that older systems lack, each looked up by name in
// "CoreServices.framework" once and kept for the process; null when the
// system has none (as here: streams are set up by the HTTP client itself).
enum class LateStreamProperty {
    HTTPAttemptPersistentConnection,
    HTTPFinalURL,
    HTTPProxy,
    HTTPShouldAutoredirect,
    SOCKSProxy,
    SocketSecurityLevel,
    SocketSSLContext,
    SocketSecurityLevelNegotiatedSSL,
};
CFStringRef LateBoundStreamProperty(LateStreamProperty property);
// The system's read-stream property setter, bound by name on first use; false
// when it cannot be bound or stream or property is missing.
bool SafeCFReadStreamSetProperty(void *stream, const CFStringRef &property, const CFTypeRef &value);
// How many names have been looked up (each name once per process).
uint32_t LateBindingLookupCount();
