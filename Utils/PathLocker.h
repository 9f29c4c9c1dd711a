// PathLocker: exclusive locks on file paths, so that two threads do not work
// on the same file at once. A path's key is the path without its extension
// ("a/b.jpg" and "a/b.tiff" share one lock), compared exactly.
#pragma once

#include "platform/Foundation/NSString.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class PathLocker : public NSObject {
    KR_DECLARE_CLASS(PathLocker, NSObject)
public:
    PathLocker() = default;

    // Waits while the path's key is locked, then locks it. Nil does nothing;
    // after releaseAll() it returns at once without locking, also in a thread
    // that was waiting.
    void lockPath(const Ref<NSString> &path);
    // Unlocks the path's key (when locked) and wakes the waiters. Nil does nothing.
    void unlockPath(const Ref<NSString> &path);
    // From now on locking and unlocking do nothing; wakes every waiter.
    void releaseAll();
    bool isPathLocked(const Ref<NSString> &path);

private:
    static std::string keyForPath(const Ref<NSString> &path);
    NSInteger indexForPath(const std::string &key) const;  // under _lock; -1 when absent

    std::mutex _lock;
    std::condition_variable _condition;
    bool _releaseAll = false;
    std::vector<std::string> mPaths;  // locked keys, each once
};
