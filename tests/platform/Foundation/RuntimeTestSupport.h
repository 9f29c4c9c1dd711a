// Helpers of the run-loop, thread, lock and notification tests.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <mutex>
#include <string>
#include <vector>

// An object whose registered method "note:" appends its argument's text (or
// "nil") to a log; "noteThread:" also records whether it ran on the main thread.
class RuntimeRecorder : public NSObject {
    KR_DECLARE_CLASS(RuntimeRecorder, NSObject)
public:
    RuntimeRecorder() = default;
    void note(const id &arg);
    void noteThread(const id &arg);
    std::vector<std::string> log() const;
    std::vector<bool> onMainThread() const;

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLog;
    std::vector<bool> mOnMain;
};

inline Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }
