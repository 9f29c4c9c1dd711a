// 8-bit square-window median kernels over strips of S columns (see
// MedianStrip.h), with the bilateral mean of the same windows.
#include "Rira/Median.h"
#include "Rira/MedianStrip.h"

#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace CMedian {

namespace {

template <unsigned S, unsigned G>
using Strip = strip::Strip<S, G, unsigned char>;
template <unsigned S, unsigned G>
using StripRec = strip::StripRec<S, G>;

// Bilateral output of the strip's columns for one row: the mean of each
// window weighted by a triangle centred on the column's reference value.
template <unsigned S, unsigned G>
void BilateralRow(const CxParms& x, Strip<S, G>& st, const unsigned char* ref, const unsigned char* scale,
                  unsigned char* d, std::ptrdiff_t step, bool is16, bool wide)
{
    using St = Strip<S, G>;
    // base width W0 = 5 x tolerance / 2, halved until it fits a byte
    unsigned Wb = 5 * x.tolerance / 2, sh = 0;
    while (Wb > 255) {
        Wb /= 2;
        ++sh;
    }
    for (unsigned c0 = 0; c0 < S; c0 += 8) {
        std::uint64_t D[8], N[8];
        bool big = false;
        for (unsigned j = 0; j < 8; ++j) {
            const unsigned c = c0 + j, k = c / St::B, lane = c % St::B;
            unsigned Wc = Wb;
            if (scale)
                Wc = Wb - unsigned((std::uint64_t(Wb) * (65535u - 256u * scale[c])) >> 16);
            const std::uint16_t* sh2 = st.Shared(k);
            std::uint64_t dsum = 0, nsum = 0;
            const int r = ref[c];
            for (int v = 0; v < 256; ++v) {
                const int dist = (v > r ? v - r : r - v) >> sh;
                if (dist >= int(Wc))
                    continue;
                const unsigned cnt =
                    std::uint16_t(st.rec->centre[v] + (sh2 ? sh2[v] : 0) + st.rec->edges[k][v][lane]);
                const std::uint64_t w = std::uint64_t(int(Wc) - dist) * cnt;
                dsum += w;
                nsum += w * unsigned(v);
            }
            D[j] = dsum;
            N[j] = nsum;
            big |= nsum >= (std::uint64_t(1) << 31);
        }
        if (wide && big)
            for (unsigned j = 0; j < 8; ++j) {
                D[j] >>= 1;
                N[j] >>= 1;
            }
        for (unsigned j = 0; j < 8; ++j) {
            unsigned char* o = d + std::ptrdiff_t(c0 + j) * step;
            if (D[j] == 0) {
                if (is16) {
                    const std::uint16_t v = 32768;
                    std::memcpy(o, &v, 2);
                } else {
                    *o = 0;
                }
                continue;
            }
            // reciprocal estimate refined by one Newton-Raphson step
            const float df = float(D[j]);
            const float e0 = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(df)));
            const float e1 = 2.0f * e0 - e0 * e0 * df;
            const float q = float(N[j]) * e1;
            if (is16) {
                long v = std::lrintf(q * 128.5f);
                v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
                const std::uint16_t u = std::uint16_t(v);
                std::memcpy(o, &u, 2);
            } else {
                long v = std::lrintf(q);
                *o = (unsigned char)(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
}

template <unsigned S, unsigned G>
void MedianStrips(const CxParms& x, const CGrNavigator& src, const CGrNavigator& dst, const CGrNavigator* mask,
                  void* record)
{
    using Rec = StripRec<S, G>;
    const unsigned W = dst.width, H = dst.height;
    if (W < S)
        return;
    const unsigned R = x.radius;
    const bool is16 = dst.pixelBytes == 2;
    Rec* rec = static_cast<Rec*>(record);
    unsigned char out[S];
    unsigned char ref[S];
    unsigned char scale[S];
    strip::ForEachStrip<S>(W, src.width, R, [&](unsigned x0, unsigned m) {
        std::memset(rec, 0, sizeof(Rec));
        Strip<S, G> st(rec, m);
        auto srow = [&](unsigned y) { return src.Row(y) + std::ptrdiff_t(x0) * src.pixelBytes; };
        for (unsigned y = 0; y < m; ++y)
            st.template Row<true>(srow(y));
        for (unsigned y = 0; y < H; ++y) {
            unsigned char* d = dst.Row(y) + std::ptrdiff_t(x0) * dst.pixelBytes;
            if (x.bilateral) {
                for (unsigned c = 0; c < S; ++c) {
                    if (!x.refFromDst) {
                        ref[c] = srow(y + R)[c + R];
                    } else if (is16) {
                        // a 16-bit destination's prior value on the 15-bit scale
                        std::uint16_t v;
                        std::memcpy(&v, d + std::ptrdiff_t(c) * dst.pixelBytes, 2);
                        ref[c] = v >= 32768 ? 255 : (unsigned char)(v >> 7);
                    } else {
                        ref[c] = d[std::ptrdiff_t(c) * dst.pixelBytes];
                    }
                }
                const unsigned char* sc = nullptr;
                if (x.relative) {
                    sc = ref;
                } else if (mask) {
                    for (unsigned c = 0; c < S; ++c)
                        scale[c] = *mask->Pixel(x0 + c, y);
                    sc = scale;
                }
                BilateralRow<S, G>(x, st, ref, sc, d, dst.pixelBytes, is16, S == 96 && R > 90);
            } else {
                for (unsigned k = 0; k < Strip<S, G>::NB; ++k)
                    st.template ReadBlock<false>(k, x.rank, out + k * Strip<S, G>::B, nullptr);
                if (dst.pixelBytes == 1)
                    std::memcpy(d, out, S);
                else
                    for (unsigned c = 0; c < S; ++c)
                        d[std::ptrdiff_t(c) * dst.pixelBytes] = out[c];
            }
            if (y + 1 == H)
                break;
            st.template Row<true>(srow(y + m));
            st.template Row<false>(srow(y));
            if (!x.bilateral)
                st.Delta(srow(y + m), srow(y));
        }
    });
}

} // namespace

template <unsigned S, unsigned G>
CKernel8Strip<S, G>::CKernel8Strip(const CxParms* p)
    : CMedKernel(p)
{
    widthStep = S;
}

template <unsigned S, unsigned G>
int CKernel8Strip<S, G>::AllocData(unsigned n)
{
    return AllocSlots(n, sizeof(StripRec<S, G>));
}

template <unsigned S, unsigned G>
TileSize CKernel8Strip<S, G>::IdealTSize() const
{
    return parms->IdealTSize(8);
}

template <unsigned S, unsigned G>
int CKernel8Strip<S, G>::Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator* mask)
{
    MedianStrips<S, G>(*parms, src, dst, mask, SlotBase(slot));
    return 0;
}

template class CKernel8Strip<16, 16>;
template class CKernel8Strip<48, 16>;
template class CKernel8Strip<96, 32>;

} // namespace CMedian
