#include "Publish/KRHFriendlyException.h"

#include "platform/Foundation/NSExceptionMaker.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSValue.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

KR_DEFINE_CLASS(KRHFriendlyException, NSException)

namespace {

constexpr int kMaxFrames = 256;

using BacktraceFunction = int (*)(void **, int);

// The system's stack service, looked up once in the C library loaded at run time.
BacktraceFunction backtraceFunction() {
    static BacktraceFunction function = [] {
        void *library = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (!library) library = dlopen("libc.so.6", RTLD_NOW);
        return library ? reinterpret_cast<BacktraceFunction>(dlsym(library, "backtrace")) : nullptr;
    }();
    return function;
}

// "A::B::f(int) const" reads "-[A::B f]"; a free function keeps its name.
std::string memberForm(const std::string &demangled) {
    size_t depth = 0, open = std::string::npos;
    for (size_t i = 0; i < demangled.size(); ++i) {
        const char c = demangled[i];
        if (c == '<') ++depth;
        else if (c == '>' && depth > 0) --depth;
        else if (c == '(' && depth == 0) {
            open = i;
            break;
        }
    }
    const std::string head = demangled.substr(0, open);
    depth = 0;
    size_t split = std::string::npos;
    for (size_t i = 0; i + 1 < head.size(); ++i) {
        const char c = head[i];
        if (c == '<') ++depth;
        else if (c == '>' && depth > 0) --depth;
        else if (c == ':' && head[i + 1] == ':' && depth == 0) split = i;
    }
    if (split == std::string::npos) return head;
    return "-[" + head.substr(0, split) + " " + head.substr(split + 2) + "]";
}

std::string frameLine(void *address) {
    char where[32];
    std::snprintf(where, sizeof where, "%p", address);
    Dl_info info{};
    if (!dladdr(address, &info)) return std::string(where) + ": ? (in ?)";
    std::string module = info.dli_fname ? info.dli_fname : "?";
    if (size_t slash = module.rfind('/'); slash != std::string::npos) module.erase(0, slash + 1);
    std::string function = "?";
    if (info.dli_sname) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        function = status == 0 && demangled ? memberForm(demangled) : std::string(info.dli_sname);
        std::free(demangled);
        if (function == "_start") function = "start";
    }
    return std::string(where) + ": " + function + " (in " + module + ")";
}

bool isMachinery(const Ref<NSString> &line) {
    static const char *const kMachinery[] = {": -[NSException ", ": +[NSException ", ": -[KRHFriendlyException ",
                                             ": +[KRHFriendlyException "};
    for (const char *marker : kMachinery)
        if (line->rangeOfString(NSString::stringWithUTF8String(marker)).location != NSNotFound) return true;
    return false;
}

bool endsTheStack(const Ref<NSString> &line) {
    return line->rangeOfString(": main (in "_ns).location != NSNotFound ||
           line->rangeOfString(": start (in "_ns).location != NSNotFound;
}

std::atomic<bool> gPosing{false};

Ref<NSException> makeFriendly(const Ref<NSString> &name, const Ref<NSString> &reason, const Ref<NSDictionary> &info) {
    return makeRef<KRHFriendlyException>(name, reason, info);
}

// The user information with an empty trace in it.
Ref<NSDictionary> withTraceEntry(const Ref<NSDictionary> &userInfo) {
    Ref<NSMutableDictionary> info = userInfo ? userInfo->mutableCopy() : NSMutableDictionary::dictionary();
    info->setObject(NSMutableString::string(), KRHFriendlyExceptionStackTraceKey);
    return info;
}

}  // namespace

// The trace is made before the exception itself, so that the reason the
// platform hands on (NSExceptionError::what among them) carries it.
KRHFriendlyException::KRHFriendlyException(const Ref<NSString> &name, const Ref<NSString> &reason,
                                           const Ref<NSDictionary> &userInfo)
    : KRHFriendlyException(name, reason, withTraceEntry(userInfo), 0) {}

KRHFriendlyException::KRHFriendlyException(const Ref<NSString> &name, const Ref<NSString> &reason,
                                           const Ref<NSDictionary> &prepared, int)
    : NSException(name, withTrace(reason, prepared), prepared) {}

Ref<NSString> KRHFriendlyException::withTrace(const Ref<NSString> &reason, const Ref<NSDictionary> &prepared) {
    auto trace = kr_cast<NSMutableString>(prepared->objectForKey(KRHFriendlyExceptionStackTraceKey));
    fillTrace(trace);
    return NSString::stringWithFormat("%@\nWhere it all went wrong:\n%@"_ns, reason ? reason : ""_ns, trace);
}

void KRHFriendlyException::fillTrace(const Ref<NSMutableString> &trace) {
    Ref<NSMutableDictionary> threadInfo = NSThread::currentThread()->threadDictionary();
    if (threadInfo->objectForKey(KRHFriendlyExceptionGateKey)) return;
    threadInfo->setObject(NSNumber::numberWithBool(true), KRHFriendlyExceptionGateKey);
    struct Ungate {
        Ref<NSMutableDictionary> info;
        ~Ungate() { info->removeObjectForKey(KRHFriendlyExceptionGateKey); }
    } ungate{threadInfo};
    if (trace && trace->length() == 0) _appendSymbolsForCurrentThreadStackToString(trace);
}

void KRHFriendlyException::poseAs() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSExceptionSetMaker(&makeFriendly);
        gPosing = true;
    });
}

bool KRHFriendlyException::isPosing() { return gPosing; }

Ref<NSMutableString> KRHFriendlyException::_stackTrace() const {
    return userInfo() ? kr_cast<NSMutableString>(userInfo()->objectForKey(KRHFriendlyExceptionStackTraceKey)) : nullptr;
}

void KRHFriendlyException::_generateStackTrace() const { fillTrace(_stackTrace()); }

Ref<NSMutableString> KRHFriendlyException::symbolsForCurrentThreadStack() {
    Ref<NSMutableString> text = NSMutableString::stringWithCapacity(1024);
    _appendSymbolsForCurrentThreadStackToString(text);
    return text;
}

Ref<NSArray> KRHFriendlyException::_symbolsForCurrentThreadStack() {
    BacktraceFunction backtrace = backtraceFunction();
    if (!backtrace) return nullptr;
    void *frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    auto lines = NSMutableArray::array();
    for (int i = 0; i < count; ++i) lines->addObject(NSString::stringWithUTF8String(frameLine(frames[i])));
    return lines;
}

void KRHFriendlyException::_appendSymbolsForCurrentThreadStackToString(const Ref<NSMutableString> &text) {
    _appendSymbolsToString(_symbolsForCurrentThreadStack(), text);
}

void KRHFriendlyException::_appendSymbolsToString(const Ref<NSArray> &lines, const Ref<NSMutableString> &text) {
    if (!lines) {
        text->appendString("    <no symbol information available>"_ns);
        return;
    }
    for (const id &object : *lines) {
        auto line = kr_cast<NSString>(object);
        if (!line) continue;
        if (!isMachinery(line)) text->appendFormat("    %@\n"_ns, line);
        if (endsTheStack(line)) break;
    }
}
