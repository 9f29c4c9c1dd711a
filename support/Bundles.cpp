#include "support/Bundles.h"

#include "platform/AppKit/NSControl.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSBundleCode.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <dlfcn.h>

#include <algorithm>
#include <string>

namespace {

// The kit's modifier flags and the classic bits they stand for.
struct ModifierBit {
    unsigned long flag;
    uint32_t bit;
};
constexpr ModifierBit kModifierBits[] = {
    {NSCommandKeyMask, kCommandKeyBit}, {NSShiftKeyMask, kShiftKeyBit},     {NSAlphaShiftKeyMask, kCapsLockKeyBit},
    {NSAlternateKeyMask, kOptionKeyBit}, {NSControlKeyMask, kControlKeyBit},
};

bool IsMainBundle(const CFBundleRef &bundle) { return bundle.get() == NSBundle::mainBundle().get(); }

// The handle that finds the bundle's names: the program's own for the main
// bundle, the loaded module for another; null before it is loaded.
void *CodeOf(const CFBundleRef &bundle) {
    return IsMainBundle(bundle) ? RTLD_DEFAULT : KRBundleLoadedCode(bundle.get());
}

void *Symbol(const CFBundleRef &bundle, const CFStringRef &name) {
    if (!bundle || !name) return nullptr;
    void *code = CodeOf(bundle);
    return code || IsMainBundle(bundle) ? dlsym(code, name->UTF8String().c_str()) : nullptr;
}

}  // namespace

CFBundleRef BundleGetMain() { return NSBundle::mainBundle(); }

CFBundleRef BundleCreateFromURL(const void *, const CFURLRef &url) {
    if (!url || !url->isFileURL()) return nullptr;
    return NSBundle::bundleWithPath(url->path());
}

bool BundleLoadExecutable(const CFBundleRef &bundle) {
    if (!bundle) return false;
    if (IsMainBundle(bundle)) return true;
    return bundle->objectForInfoDictionaryKey("CFBundleExecutable"_ns) && bundle->load();
}

void *BundleGetFunction(const CFBundleRef &bundle, const CFStringRef &name) { return Symbol(bundle, name); }
void *BundleGetData(const CFBundleRef &bundle, const CFStringRef &name) { return Symbol(bundle, name); }

CFURLRef BundleCopyURL(const CFBundleRef &bundle) {
    return bundle ? NSURL::fileURLWithPath(bundle->bundlePath()) : nullptr;
}

CFTypeRef BundleGetInfoValue(const CFBundleRef &bundle, const CFStringRef &key) {
    return bundle && key ? bundle->objectForInfoDictionaryKey(key) : nullptr;
}

CFURLRef URLCreateFromFSRef(const void *, const FSRef *ref) {
    return ref && !ref->path.empty() ? NSURL::fileURLWithPath(NSString::stringWithUTF8String(ref->path.c_str())) : nullptr;
}

bool URLGetFSRef(const CFURLRef &url, FSRef *outRef) {
    if (!url || !outRef || !url->isFileURL()) return false;
    return FSRefMakePath(url->path()->UTF8String().c_str(), outRef) == supNoErr;
}

OSStatus BundleGetExecutableName(const CFBundleRef &bundle, HFSUniStr255 *outName) {
    if (!outName) return supParamErr;
    auto name = kr_cast<NSString>(BundleGetInfoValue(bundle, "CFBundleExecutable"_ns));
    return CFStringToHFSUniStr255(name ? name : "Kestro"_ns, outName);
}

OSStatus GetExecutableName(HFSUniStr255 *outName) { return BundleGetExecutableName(BundleGetMain(), outName); }

OSStatus ControlSetText(NSControl *control, const HFSUniStr255 *name) {
    if (!control) return supParamErr;
    CFStringRef text = CFStringCreateWithHFSUniStr255(name);
    if (!text) return supMemFullErr;
    control->setStringValue(text);
    return supNoErr;
}

KR_DEFINE_CLASS(ControlRecord, NSObject)

OSStatus ControlSetRecordValue(NSControl *control, int32_t value) {
    auto *record = control && control->cell() ? kr_cast<ControlRecord>(control->cell()->representedObject().get()) : nullptr;
    if (!record) return supParamErr;
    record->value = value;
    return supNoErr;
}

namespace {

// The application's icon, read from the main bundle's file on first use.
Ref<NSImage> ApplicationIcon() {
    static const Ref<NSImage> icon = [] {
        CFBundleRef bundle = BundleGetMain();
        auto file = kr_cast<NSString>(BundleGetInfoValue(bundle, "CFBundleIconFile"_ns));
        // A file of the bundle's resources, never a path out of them.
        if (!file || !file->length() || file->UTF8String().find('/') != std::string::npos) return Ref<NSImage>();
        Ref<NSString> path = bundle->pathForResource(file, nullptr);
        return path ? NSImage::imageWithContentsOfFile(path) : Ref<NSImage>();
    }();
    return icon;
}

}  // namespace

void DrawApplicationIconItem(NSWindow *dialog, NSInteger item) {
    NSView *content = dialog ? dialog->contentView() : nullptr;
    NSView *view = content ? content->viewWithTag(item) : nullptr;
    CGContextRef context = KRCurrentGraphicsPort();
    if (!view || !context) return;
    const NSRect rect = content->convertRect(view->frame(), view->superview());
    CGContextSaveGState(context);
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    CGContextFillRect(context, rect);
    CGContextRestoreGState(context);
    auto *control = kr_cast<NSControl>(view);
    const CGFloat fraction = control && !control->isEnabled() ? 0.5 : 1.0;
    if (Ref<NSImage> icon = ApplicationIcon()) icon->drawInRect(rect, NSZeroRect, NSCompositeSourceOver, fraction);
}

Ref<NSRunLoop> MainEventLoopRunLoop() { return NSRunLoop::mainRunLoop(); }

struct EventLoopTimer {
    Ref<NSTimer> timer;
};

OSStatus EventLoopTimerInstall(const Ref<NSRunLoop> &loop, double fireDelay, double interval,
                               EventLoopTimerProc procedure, void *userData, EventLoopTimerRef *outTimer) {
    if (!procedure || !outTimer) return supParamErr;
    auto *record = new EventLoopTimer;
    const bool repeats = interval > 0;
    record->timer = NSTimer::timerWithTimeInterval(repeats ? interval : fireDelay, repeats,
                                                   [record, procedure, userData](NSTimer *) { procedure(record, userData); });
    record->timer->setFireTime(KRClock::current().now() + std::max(fireDelay, 0.0));
    (loop ? loop : MainEventLoopRunLoop())->addTimer(record->timer.get(), NSRunLoopCommonModes);
    *outTimer = record;
    return supNoErr;
}

OSStatus EventLoopTimerRemove(EventLoopTimerRef timer) {
    if (!timer) return supParamErr;
    timer->timer->invalidate();
    delete timer;
    return supNoErr;
}

OSStatus EventLoopTimerSetNextFire(EventLoopTimerRef timer, double nextFire) {
    if (!timer) return supParamErr;
    timer->timer->setFireTime(KRClock::current().now() + std::max(nextFire, 0.0));
    return supNoErr;
}

uint32_t CurrentKeyModifiers() {
    const unsigned long flags = NSEvent::modifierFlagsNow();
    uint32_t modifiers = 0;
    for (const ModifierBit &m : kModifierBits)
        if (flags & m.flag) modifiers |= m.bit;
    return modifiers;
}

uint32_t CurrentKeyModifiersNoCapsLock() { return CurrentKeyModifiers() & 0xFBFFu; }
bool IsOptionKeyDown() { return (CurrentKeyModifiers() & kOptionKeyBit) != 0; }
bool IsCommandKeyDown() { return (CurrentKeyModifiers() & kCommandKeyBit) != 0; }
