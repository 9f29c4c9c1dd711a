// Object logging and defaults lookup for every object and class: a switchable
// log of lines tagged with the thread and the object, method invocations and
// errors, exceptions named after class and method, stack traces, the host
// name, a clock text, and defaults values that honour the command line first.
//
// The log is off unless a process prefix is set while the defaults key
// "NSObjectLog" holds "YES". A line is written as plain text, never used as
// a format.
#pragma once
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include <cstdint>

// Who writes a line: an object (its identity and class) or a class (identity 0).
struct KRLogReceiver {
    KRLogReceiver(const NSObject *object);
    KRLogReceiver(const NSClass *cls);
    uintptr_t identity = 0;
    Ref<NSString> className;
};

// "%08x.%08x %@": the current thread, the receiver (0 for a class), its class name.
Ref<NSString> logId(const KRLogReceiver &receiver);
// The common workers: a finished message.
void _logString(const KRLogReceiver &receiver, const Ref<NSString> &message);

template <class... A>
void logWithFormat(const KRLogReceiver &receiver, const Ref<NSString> &format, const A &...args) {
    _logString(receiver, NSString::stringWithFormat(format, args...));
}
void logAtLevelString(const KRLogReceiver &receiver, int level, const Ref<NSString> &message);
template <class... A>
void logAtLevel(const KRLogReceiver &receiver, int level, const Ref<NSString> &format, const A &...args) {
    logAtLevelString(receiver, level, format ? NSString::stringWithFormat(format, args...) : "nil"_ns);
}
void logInvocationOfMethod(const KRLogReceiver &receiver, SEL method);
void logInvocationOfMethodString(const KRLogReceiver &receiver, SEL method, const Ref<NSString> &message);
template <class... A>
void logInvocationOfMethodWithFormat(const KRLogReceiver &receiver, SEL method, const Ref<NSString> &format,
                                     const A &...args) {
    logInvocationOfMethodString(receiver, method, format ? NSString::stringWithFormat(format, args...) : "nil"_ns);
}
// "error <method>" or "error <method> <text>"; nothing while the log is off.
void errorInMethod(const KRLogReceiver &receiver, SEL method, const Ref<NSString> &text = nullptr);
// Logs "<name> <class>.<method>" and raises an exception of that name and reason.
[[noreturn]] void raiseExceptionInMethod(const KRLogReceiver &receiver, SEL method, const Ref<NSString> &name);
// Up to 128 return addresses ("%p " each) and a line end on standard error.
void stackTraceToConsole();
// The current thread's run loop is the main run loop.
bool isRunningInMainThread();

// ---- Process-wide switches
bool objectLogIsEnabled();  // reads "NSObjectLog" once
void setObjectLogProcessPrefix(const Ref<NSString> &prefix);
// Forgets the cached switch and the prefix (the log is off again); for tests.
void resetObjectLog();
Ref<NSString> objectLogHostName();
Ref<NSString> objectLogTimeString();  // "%I:%M:%S.%F"

// ---- Defaults lookup: the argument domain first, then the named persistent
// domain, or every search domain without a name.
id objectForDefaultsKey(const Ref<NSString> &key, const Ref<NSString> &domainName);
id objectForDefaultsKey(const Ref<NSString> &key);  // with the domain set below
id objectForKestroDefaultsKey(const Ref<NSString> &key);
// True only for the text "YES".
bool boolForDefaultsKey(const Ref<NSString> &key);
void setDefaultsDomainName(const Ref<NSString> &domainName);

// Stores the object into the slot; the previous one is released (storing the
// same object again is safe).
template <class T>
void SetRetainedObject(Ref<T> &slot, const Ref<T> &object) {
    slot = object;
}
