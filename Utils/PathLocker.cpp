#include "Utils/PathLocker.h"

#include <algorithm>
#include <chrono>

KR_DEFINE_CLASS(PathLocker, NSObject)

std::string PathLocker::keyForPath(const Ref<NSString> &path)
{
    return path->stringByDeletingPathExtension()->UTF8String();
}

NSInteger PathLocker::indexForPath(const std::string &key) const
{
    auto it = std::find(mPaths.begin(), mPaths.end(), key);
    return it == mPaths.end() ? -1 : static_cast<NSInteger>(it - mPaths.begin());
}

void PathLocker::lockPath(const Ref<NSString> &path)
{
    if (!path)
        return;
    const std::string key = keyForPath(path);
    std::unique_lock<std::mutex> lock(_lock);
    while (!_releaseAll && indexForPath(key) >= 0) {
        // Wake-ups come with every unlock; the time-out is only a safety net.
        _condition.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::seconds(1));
    }
    if (_releaseAll)
        return;
    mPaths.push_back(key);
}

void PathLocker::unlockPath(const Ref<NSString> &path)
{
    if (!path)
        return;
    const std::string key = keyForPath(path);
    {
        std::lock_guard<std::mutex> g(_lock);
        if (_releaseAll)
            return;
        NSInteger index = indexForPath(key);
        if (index < 0)
            return;
        mPaths.erase(mPaths.begin() + index);
    }
    _condition.notify_all();
}

void PathLocker::releaseAll()
{
    {
        std::lock_guard<std::mutex> g(_lock);
        _releaseAll = true;
    }
    _condition.notify_all();
}

bool PathLocker::isPathLocked(const Ref<NSString> &path)
{
    if (!path)
        return false;
    const std::string key = keyForPath(path);
    std::lock_guard<std::mutex> g(_lock);
    return indexForPath(key) >= 0;
}
