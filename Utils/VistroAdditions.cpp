#include "Utils/VistroAdditions.h"

#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {
struct ObjectLogState {
    std::recursive_mutex lock;
    bool logEnabled = false;
    int logSwitchState = -1;
    Ref<NSString> processPrefix;
    Ref<NSString> defaultsDomainName;
    Ref<NSString> hostName;
};

ObjectLogState &state() {
    static ObjectLogState *s = new ObjectLogState();  // lives to the end of the process
    return *s;
}

uint32_t threadIdentity() {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(NSThread::currentThread().get()));
}

void writeLine(const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace

KRLogReceiver::KRLogReceiver(const NSObject *object)
    : identity(reinterpret_cast<uintptr_t>(object)),
      className(object ? NSSTR(object->getClass()->name()) : "nil"_ns) {}

KRLogReceiver::KRLogReceiver(const NSClass *cls) : identity(0), className(cls ? NSSTR(cls->name()) : "nil"_ns) {}

Ref<NSString> logId(const KRLogReceiver &receiver) {
    return NSString::stringWithFormat("%08x.%08x %@", threadIdentity(), static_cast<uint32_t>(receiver.identity),
                                      receiver.className);
}

void _logString(const KRLogReceiver &receiver, const Ref<NSString> &message) {
    auto &s = state();
    if (!s.logEnabled) return;
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    std::string line = s.processPrefix ? s.processPrefix->UTF8String() : std::string();
    line += logId(receiver)->UTF8String();
    line += ' ';
    line += message ? message->UTF8String() : std::string("nil");
    writeLine(line);
}

void logAtLevelString(const KRLogReceiver &receiver, int level, const Ref<NSString> &message) {
    std::string indent(level > 0 ? static_cast<size_t>(level) * 4 : 0, ' ');
    _logString(receiver, NSSTR(indent)->stringByAppendingString(message ? message : "nil"_ns));
}

void logInvocationOfMethod(const KRLogReceiver &receiver, SEL method) {
    _logString(receiver, NSStringFromSelector(method));
}

void logInvocationOfMethodString(const KRLogReceiver &receiver, SEL method, const Ref<NSString> &message) {
    _logString(receiver, NSString::stringWithFormat("%@ %@", NSStringFromSelector(method), message));
}

void errorInMethod(const KRLogReceiver &receiver, SEL method, const Ref<NSString> &text) {
    if (!state().logEnabled) return;
    auto name = NSStringFromSelector(method);
    _logString(receiver, "error "_ns->stringByAppendingString(
                             text ? NSString::stringWithFormat("%@ %@", name, text) : name));
}

void raiseExceptionInMethod(const KRLogReceiver &receiver, SEL method, const Ref<NSString> &name) {
    auto reason = NSString::stringWithFormat("%@ %@.%@", name, receiver.className, NSStringFromSelector(method));
    _logString(receiver, reason);
    NSException::raiseWithReason(name, reason, nullptr);
}

void stackTraceToConsole() {
    void *frames[128];
    int n = backtrace(frames, 128);
    for (int i = 0; i < n; ++i) std::fprintf(stderr, "%p ", frames[i]);
    std::fputc('\n', stderr);
}

bool isRunningInMainThread() { return NSRunLoop::currentRunLoop() == NSRunLoop::mainRunLoop(); }

bool objectLogIsEnabled() {
    auto &s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.logSwitchState < 0) {
        const bool on = boolForDefaultsKey("NSObjectLog"_ns);
        if (objectForDefaultsKey("NSObjectLog"_ns)) {
            std::printf("%s%08x.%08x %s %s\n", s.processPrefix ? s.processPrefix->UTF8String().c_str() : "", 0u, 0u,
                        "NSObjectLog", on ? "YES" : "NO");
            std::fflush(stdout);
        }
        s.logSwitchState = on ? 1 : 0;
    }
    return s.logSwitchState == 1;
}

void setObjectLogProcessPrefix(const Ref<NSString> &prefix) {
    auto &s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.processPrefix = prefix;
    s.logEnabled = objectLogIsEnabled();
}

void resetObjectLog() {
    auto &s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.logEnabled = false;
    s.logSwitchState = -1;
    s.processPrefix = nullptr;
}

Ref<NSString> objectLogHostName() {
    auto &s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.hostName) {
        char name[256] = {0};
        if (gethostname(name, sizeof name - 1) != 0) name[0] = 0;
        s.hostName = NSSTR(name);
    }
    return s.hostName;
}

Ref<NSString> objectLogTimeString() {
    return kr::formatCalendarDate(NSDate::currentTime(), "%I:%M:%S.%F"_ns, nullptr);
}

id objectForDefaultsKey(const Ref<NSString> &key, const Ref<NSString> &domainName) {
    if (!key) return nullptr;
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (auto arguments = defaults->volatileDomainForName(NSArgumentDomain))
        if (id value = arguments->objectForKey(key)) return value;
    if (domainName) return defaults->objectForKey(key, domainName);
    return defaults->objectForKey(key);
}

id objectForDefaultsKey(const Ref<NSString> &key) {
    Ref<NSString> domain;
    {
        std::lock_guard<std::recursive_mutex> guard(state().lock);
        domain = state().defaultsDomainName;
    }
    return objectForDefaultsKey(key, domain);
}

id objectForKestroDefaultsKey(const Ref<NSString> &key) { return objectForDefaultsKey(key, KRApplicationDomain); }

bool boolForDefaultsKey(const Ref<NSString> &key) {
    auto text = kr_cast<NSString>(objectForDefaultsKey(key));
    return text && text->isEqualToString("YES"_ns);
}

void setDefaultsDomainName(const Ref<NSString> &domainName) {
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    state().defaultsDomainName = domainName;
}
