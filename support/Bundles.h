// Small platform adapters: null-safe bundle wrappers, the program's
// executable name, a control's text from a Unicode name and its record's
// value, the application-icon item of a dialog, the main event loop's run
// loop and the current key modifiers in the classic numbering.
#pragma once

#include "support/FileManager.h"
#include "support/SafeCF.h"

#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSRunLoop.h"

class NSControl;
class NSWindow;

using CFBundleRef = Ref<NSBundle>;

// ---- bundles (null, 0 or NO when a required argument is missing)
CFBundleRef BundleGetMain();
CFBundleRef BundleCreateFromURL(const void *allocator, const CFURLRef &url);
// The main bundle's code is the program's own; another bundle's is the
// module its "CFBundleExecutable" names, loaded by NSBundle::load with its
// checks (NO without one, or when it is refused or fails).
bool BundleLoadExecutable(const CFBundleRef &bundle);
void *BundleGetFunction(const CFBundleRef &bundle, const CFStringRef &name);
void *BundleGetData(const CFBundleRef &bundle, const CFStringRef &name);
CFURLRef BundleCopyURL(const CFBundleRef &bundle);
CFTypeRef BundleGetInfoValue(const CFBundleRef &bundle, const CFStringRef &key);
CFURLRef URLCreateFromFSRef(const void *allocator, const FSRef *ref);
bool URLGetFSRef(const CFURLRef &url, FSRef *outRef);

// The bundle's "CFBundleExecutable", else the product name "Kestro"; at most
// 255 units, a surrogate pair never split. -50 for a missing out.
OSStatus BundleGetExecutableName(const CFBundleRef &bundle, HFSUniStr255 *outName);
OSStatus GetExecutableName(HFSUniStr255 *outName);  // of the main bundle

// Sets the control's text from the name; -50 for a missing control, -108
// when no string can be made of the name.
OSStatus ControlSetText(NSControl *control, const HFSUniStr255 *name);

// The record a control may carry (its cell's represented object): a
// reference of its owner's and a value.
class ControlRecord : public NSObject {
    KR_DECLARE_CLASS(ControlRecord, NSObject)
public:
    ControlRecord() = default;
    id reference;
    int32_t value = 0;
};
// Stores the value in the control's record; -50 for a missing control or
// when none is attached.
OSStatus ControlSetRecordValue(NSControl *control, int32_t value);

// The drawing of a dialog's application-icon item (the content view's
// subview with that tag) into the current graphics context: its rectangle
// erased, then the application's icon (the main bundle's "CFBundleIconFile",
// read once and kept) at half opacity when the item is a disabled control.
// Nothing for a missing dialog or item.
void DrawApplicationIconItem(NSWindow *dialog, NSInteger item);

// The run loop of the main event loop (the main thread's).
Ref<NSRunLoop> MainEventLoopRunLoop();

// ---- event-loop timers, on the run loop's timers in its common modes
struct EventLoopTimer;
using EventLoopTimerRef = EventLoopTimer *;
using EventLoopTimerProc = void (*)(EventLoopTimerRef timer, void *userData);
// Fires first after fireDelay seconds, then every interval seconds (0: once).
// A missing loop is the main event loop's. -50 for a missing procedure or out.
OSStatus EventLoopTimerInstall(const Ref<NSRunLoop> &loop, double fireDelay, double interval,
                               EventLoopTimerProc procedure, void *userData, EventLoopTimerRef *outTimer);
// Stops the timer and frees it; -50 for a missing one.
OSStatus EventLoopTimerRemove(EventLoopTimerRef timer);
// The next firing nextFire seconds from now; -50 for a missing timer.
OSStatus EventLoopTimerSetNextFire(EventLoopTimerRef timer, double nextFire);

// ---- key modifiers, in the classic bit numbering
enum : uint32_t {
    kCommandKeyBit = 1u << 8,
    kShiftKeyBit = 1u << 9,
    kCapsLockKeyBit = 1u << 10,
    kOptionKeyBit = 1u << 11,
    kControlKeyBit = 1u << 12,
};
uint32_t CurrentKeyModifiers();
uint32_t CurrentKeyModifiersNoCapsLock();  // the caps-lock bit cleared (mask 0xFBFF)
bool IsOptionKeyDown();
bool IsCommandKeyDown();
