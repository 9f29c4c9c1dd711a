// Decodes for the loader tests that wait, per photo file (named by its
// index), until the test opens their gate; each answers a small picture.
#pragma once
#include "model/KRImageServices.h"
#include "platform/Graphics/CoreGraphics.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

namespace kr_test {

class GatedDecodes : public KRImageServices {
public:
    bool importImage(const KRImageImportRequest &request, KRImageImportResult &result) override {
        const std::string path = request.path->UTF8String();
        const int index = std::stoi(path.substr(path.rfind('/') + 1));
        std::unique_lock<std::mutex> lock(mLock);
        mGone.wait_for(lock, std::chrono::seconds(20), [&] { return !mClosed.count(index); });
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef context = CGBitmapContextCreate(nullptr, 4, 3, 8, 0, space, kCGImageAlphaPremultipliedFirst);
        result.image = CGBitmapContextCreateImage(context);
        CGContextRelease(context);
        CGColorSpaceRelease(space);
        return true;
    }
    void close(std::set<int> indices) {
        std::lock_guard<std::mutex> guard(mLock);
        mClosed = std::move(indices);
    }
    void open(int index) {
        std::lock_guard<std::mutex> guard(mLock);
        mClosed.erase(index);
        mGone.notify_all();
    }
    void openAll() {
        std::lock_guard<std::mutex> guard(mLock);
        mClosed.clear();
        mGone.notify_all();
    }

private:
    std::mutex mLock;
    std::condition_variable mGone;
    std::set<int> mClosed;
};

}  // namespace kr_test
