#include "Rira/MedianBilateral.h"

#include <cmath>

namespace CMedian {

CKernelBilateral::CKernelBilateral(const CxParms* p)
    : CMedKernel(p)
{
    noSlotData = true;
}

int CKernelBilateral::Process_(CGrNavigator& src, CGrNavigator& dst, unsigned, CGrNavigator*)
{
    if (dst.pixelBytes != 4 || src.pixelBytes != 4)
        return 0;
    const View32 s(src);
    const View32 d(dst);
    Bilateral_(*parms, s, d);
    return 0;
}

TileSize CKernelBilateral::IdealTSize() const
{
    return parms->IdealTSize(8);
}

void Bilateral_(const CxParms& p, const View32& src, const View32& dst)
{
    const unsigned R = p.radius;
    const unsigned D = 2 * R + 1;
    float T = float(p.tolerance);
    if (T >= 1.0f) {
        T /= 256.0f;
        while (T >= 1.0f)
            T /= 256.0f;
    }
    // the source must hold every window
    if (src.width < dst.width + 2 * R || src.height < dst.height + 2 * R)
        return;
    for (unsigned y = 0; y < dst.height; ++y) {
        float* out = dst.RowT(y);
        for (unsigned x = 0; x < dst.width; ++x) {
            const float c = src.RowT(y + R)[x + R];
            const float thr = p.relative ? T * c : T;
            float num = 0.0f, den = 0.0f;
            for (unsigned j = 0; j < D; ++j) {
                const float* row = src.RowT(y + j) + x;
                for (unsigned i = 0; i < D; ++i) {
                    const float v = row[i];
                    const float e = thr - std::fabs(v - c);
                    const float w = e + std::fabs(e);
                    num += v * w;
                    den += w;
                }
            }
            out[x] = den > 0.0f ? num / den : num / 1.0f;
        }
    }
}

int Bilateral16_(const CxParms& p, View16& src, View16& dst, const View8* mask)
{
    View8 work(p.env, src.width, src.height, 1, 1, 1, 32);
    if (!work.valid)
        return kRiraNoMemory;
    for (unsigned y = 0; y < src.height; ++y) {
        const unsigned short* s = src.RowT(y);
        unsigned char* d = work.RowT(y);
        for (unsigned x = 0; x < src.width; ++x)
            d[x] = s[x] >= 32768 ? 255 : (unsigned char)(s[x] >> 7);
    }
    const unsigned R = p.radius;
    const bool F = p.circular || p.discKernel;
    CMedKernel* k = nullptr;
    if (R >= 48 && R <= 127 && !F)
        k = new CKernel8x96(&p);
    else if (R >= 24 && R <= 127 && !F)
        k = new CKernel8x48(&p);
    else
        k = new CKernel8x16(&p);
    if (!k)
        return kRiraNoMemory;
    CGrNavigator* m = mask ? const_cast<View8*>(mask) : nullptr;
    const int code = k->Process(work, dst, m);
    delete k;
    return code;
}

} // namespace CMedian
