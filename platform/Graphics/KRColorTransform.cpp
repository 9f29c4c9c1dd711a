#include "platform/Graphics/KRColorTransform.h"

#include <mutex>

namespace {

constexpr size_t kKeptPairs = 16;

cmsHTRANSFORM makeTransform(const std::vector<uint8_t> &from, const std::vector<uint8_t> &to, cmsUInt32Number format)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(from.data(), cmsUInt32Number(from.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(to.data(), cmsUInt32Number(to.size()));
    cmsHTRANSFORM t = in && out ? cmsCreateTransform(in, format, out, format, INTENT_PERCEPTUAL,
                                                     cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE)
                                : nullptr;
    if (in) cmsCloseProfile(in);
    if (out) cmsCloseProfile(out);
    return t;
}

}  // namespace

KRColorTransform::KRColorTransform(const std::vector<uint8_t> &from, const std::vector<uint8_t> &to,
                                   cmsUInt32Number format)
{
    struct Kept {
        std::vector<uint8_t> from, to;
        cmsUInt32Number format;
        cmsHTRANSFORM transform;
    };
    static std::mutex lock;
    static auto &kept = *new std::vector<Kept>;  // never destroyed: still reachable at exit
    std::lock_guard<std::mutex> guard(lock);
    for (const Kept &k : kept)
        if (k.format == format && k.from == from && k.to == to) {
            mTransform = k.transform;
            return;
        }
    mTransform = makeTransform(from, to, format);
    if (!mTransform) return;
    if (kept.size() < kKeptPairs) kept.push_back({from, to, format, mTransform});
    else mOwned = true;
}

KRColorTransform::~KRColorTransform()
{
    if (mOwned) cmsDeleteTransform(mTransform);
}
