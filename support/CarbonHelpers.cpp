#include "support/CarbonHelpers.h"

#include <dlfcn.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace {

// The offset that moves [lo, hi] onto [refLo, refHi] by the chosen rule.
int Offset(int refLo, int refHi, int lo, int hi, uint32_t flags, uint32_t low, uint32_t high, uint32_t centre) {
    if (flags & low) return refLo - lo;
    if (flags & high) return refHi - hi;
    if (flags & centre) return ((refLo + refHi) - (lo + hi)) / 2;
    return 0;
}

}  // namespace

void AlignRect(const Rect *reference, Rect *rect, uint32_t flags) {
    if (!reference || !rect) return;
    int dv = Offset(reference->top, reference->bottom, rect->top, rect->bottom, flags, kAlignTop, kAlignBottom,
                    kAlignVerticalCentre);
    int dh = Offset(reference->left, reference->right, rect->left, rect->right, flags, kAlignLeft, kAlignRight,
                    kAlignHorizontalCentre);
    rect->top = int16_t(rect->top + dv);
    rect->bottom = int16_t(rect->bottom + dv);
    rect->left = int16_t(rect->left + dh);
    rect->right = int16_t(rect->right + dh);
}

// ---- Late binding ----------------------------------------------------------------

namespace {

std::mutex gBindingMutex;
std::atomic<uint32_t> gLookups{0};

std::string LibraryName(const std::string &framework) {
    const std::string suffix = ".framework";
    if (framework.size() > suffix.size() && framework.compare(framework.size() - suffix.size(), suffix.size(), suffix) == 0)
        return "lib" + framework.substr(0, framework.size() - suffix.size()) + ".so";
    return framework;
}

// One cached address per framework and name, the missing ones included.
void *BoundSymbol(const char *framework, const char *name, bool isFunction) {
    static std::map<std::string, void *> cache;
    std::lock_guard<std::mutex> guard(gBindingMutex);
    std::string key(framework);
    key.append("/").append(name);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    return cache[key] = LookupFrameworkSymbol(framework, name, isFunction);
}

constexpr const char *kCoreServices = "CoreServices.framework";

}  // namespace

void *LookupFrameworkSymbol(const char *frameworkName, const char *symbolName, bool) {
    if (!frameworkName || !*frameworkName || !symbolName || !*symbolName) return nullptr;
    ++gLookups;
    // Libraries stay loaded for the process, as the addresses handed out point into them.
    void *library = dlopen(LibraryName(frameworkName).c_str(), RTLD_LAZY | RTLD_LOCAL);
    return library ? dlsym(library, symbolName) : nullptr;  // functions and data alike
}

CFStringRef LateBoundStreamProperty(LateStreamProperty property) {
    static const char *const names[] = {
        "kCFStreamPropertyHTTPAttemptPersistentConnection", "kCFStreamPropertyHTTPFinalURL",
        "kCFStreamPropertyHTTPProxy",                       "kCFStreamPropertyHTTPShouldAutoredirect",
        "kCFStreamPropertySOCKSProxy",                      "kCFStreamPropertySocketSecurityLevel",
        "kCFStreamPropertySocketSSLContext",                "kCFStreamSocketSecurityLevelNegotiatedSSL",
    };
    auto *constant = static_cast<const CFStringRef *>(BoundSymbol(kCoreServices, names[int(property)], false));
    return constant ? *constant : nullptr;
}

bool SafeCFReadStreamSetProperty(void *stream, const CFStringRef &property, const CFTypeRef &value) {
    using Setter = bool (*)(void *, const CFStringRef &, const CFTypeRef &);
    auto setter = reinterpret_cast<Setter>(BoundSymbol(kCoreServices, "CFReadStreamSetProperty", true));
    if (!setter || !stream || !property) return false;
    return setter(stream, property, value);
}

uint32_t LateBindingLookupCount() { return gLookups; }
