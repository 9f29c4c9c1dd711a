// Shared fixtures of the image tests: a private scratch folder and whole-file
// reads and writes.
#pragma once
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kr_test {

class ScratchFolder {
public:
    ScratchFolder() : mPath(KRCreatePrivateTemporaryDirectory("images-test-"_ns)) {}
    ~ScratchFolder() {
        if (mPath) NSFileManager::defaultManager()->removeItemAtPath(mPath);
    }
    const Ref<NSString> &path() const { return mPath; }
    Ref<NSString> operator/(const char *component) const {
        return mPath->stringByAppendingPathComponent(NSSTR(component));
    }
    std::string file(const char *component) const { return (*this / component)->UTF8String(); }

private:
    Ref<NSString> mPath;
};

inline std::vector<uint8_t> readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline uint32_t be32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace kr_test
