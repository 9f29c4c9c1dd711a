// A colour transform between two ICC profiles for one pixel format, shared by
// threads. The first pairs a process meets keep theirs for its life (most
// draw a handful: the camera's, the display's, sRGB); beyond them each user
// gets one of its own, deleted when it goes. Made without lcms's one-pixel
// cache, so that threads may run one transform at once.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <vector>

class KRColorTransform {
public:
    // Perceptual, alpha copied; null when either profile cannot be read.
    KRColorTransform(const std::vector<uint8_t> &from, const std::vector<uint8_t> &to, cmsUInt32Number format);
    ~KRColorTransform();
    KRColorTransform(const KRColorTransform &) = delete;
    KRColorTransform &operator=(const KRColorTransform &) = delete;

    cmsHTRANSFORM get() const { return mTransform; }
    explicit operator bool() const { return mTransform != nullptr; }

private:
    cmsHTRANSFORM mTransform = nullptr;
    bool mOwned = false;
};
