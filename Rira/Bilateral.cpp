#include "Rira/Bilateral.h"

#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <xmmintrin.h>

namespace CBilateral {

namespace {

struct Entry {
    std::ptrdiff_t a, b;
    float s;
};

bool Aligned16(const View128& v)
{
    return v.pixelBytes == 16 && (reinterpret_cast<std::uintptr_t>(v.base) & 15u) == 0 && (v.rowBytes & 15) == 0;
}

} // namespace

int Bilateral(const CParms& p, View128& src, View128& dst)
{
    if (!src.valid || !dst.valid)
        return kRiraBadParms;
    if (dst.width == src.width) {
        if (src.height < dst.height || src.pixelBytes != 16 || dst.pixelBytes != 16)
            return kRiraBadParms;
        dst.Copy(src, nullptr, nullptr);
        return 0;
    }
    if (!p.enabled || !(p.radius < 20.0f) || !(p.radius >= 0.0f))
        return 0;
    if (!Aligned16(src) || !Aligned16(dst) || src.width < dst.width || src.height < dst.height)
        return kRiraBadParms;
    const float r = p.radius;
    const int n = int(2.0f * r);
    const unsigned mx = (src.width - dst.width) >> 1;
    const unsigned my = (src.height - dst.height) >> 1;
    // the table reaches n - 1 pixels: smaller margins would read outside
    if (n > 1 && (mx < unsigned(n - 1) || my < unsigned(n - 1) || src.width - dst.width - mx < unsigned(n - 1) ||
                  src.height - dst.height - my < unsigned(n - 1)))
        return kRiraBadParms;

    // radius below 20: at most 1192 entries, padding included
    constexpr unsigned kCapacity = 1200;
    Entry table[kCapacity];
    unsigned count = 0;
    const int limit = int(r * 3.8f * r);
    const float h = 0.5f / r;
    const std::ptrdiff_t rb = src.rowBytes;
    auto weight = [&](float d) {
        const float t = d * h;
        return (1.0f - (3.0f - 2.0f * t) * t * t) / p.tolerance;
    };
    for (int i = 1; i < n && count + 4 <= kCapacity; ++i) {
        table[count++] = {-16 * std::ptrdiff_t(i), -std::ptrdiff_t(i) * rb, weight(float(i))};
        for (int j = 1; j < n; ++j) {
            if (i * i + j * j <= limit && count + 4 <= kCapacity)
                table[count++] = {-std::ptrdiff_t(i) * rb - 16 * std::ptrdiff_t(j),
                                  -std::ptrdiff_t(i) * rb + 16 * std::ptrdiff_t(j),
                                  weight(std::sqrt(float(i * i + j * j)))};
        }
    }
    while (count % 4)
        table[count++] = {0, 0, 0.0f};

    const __m128 tiny = _mm_set1_ps(1.0e-30f);
    const __m128 tol = _mm_set1_ps(p.tolerance);
    for (unsigned y = 0; y < dst.height; ++y) {
        for (unsigned x = 0; x < dst.width; ++x) {
            const unsigned char* cp = src.Pixel(x + mx, y + my);
            const __m128 c = _mm_load_ps(reinterpret_cast<const float*>(cp));
            __m128 sum = c;
            __m128 wsum = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
            for (unsigned e = 0; e < count; e += 4) {
                __m128 part[4];
                for (unsigned k = 0; k < 4; ++k) {
                    // neighbour k of each of the four entries
                    __m128 px[4];
                    float qv[4];
                    for (unsigned j = 0; j < 4; ++j) {
                        const Entry& en = table[e + j];
                        const std::ptrdiff_t off = k == 0 ? en.a : k == 1 ? en.b : k == 2 ? -en.a : -en.b;
                        px[j] = _mm_load_ps(reinterpret_cast<const float*>(cp + off));
                        const __m128 d = _mm_sub_ps(px[j], c);
                        __m128 sq = _mm_mul_ps(d, d);
                        sq = _mm_add_ps(sq, _mm_movehl_ps(sq, sq));
                        sq = _mm_add_ss(sq, _mm_shuffle_ps(sq, sq, 1));
                        qv[j] = _mm_cvtss_f32(sq);
                    }
                    const __m128 q = _mm_add_ps(_mm_loadu_ps(qv), tiny);
                    const __m128 s = _mm_set_ps(table[e + 3].s, table[e + 2].s, table[e + 1].s, table[e].s);
                    const __m128 sd = _mm_mul_ps(_mm_mul_ps(q, s), _mm_rsqrt_ps(q));
                    const __m128 w = _mm_max_ps(_mm_sub_ps(_mm_mul_ps(s, tol), sd), tiny);
                    alignas(16) float wv[4];
                    _mm_store_ps(wv, w);
                    __m128 acc = _mm_mul_ps(px[0], _mm_set1_ps(wv[0]));
                    acc = _mm_add_ps(acc, _mm_mul_ps(px[1], _mm_set1_ps(wv[1])));
                    acc = _mm_add_ps(acc, _mm_mul_ps(px[2], _mm_set1_ps(wv[2])));
                    acc = _mm_add_ps(acc, _mm_mul_ps(px[3], _mm_set1_ps(wv[3])));
                    part[k] = acc;
                    // lane k of the weight sum collects the k-th neighbours
                    alignas(16) float lane[4] = {0, 0, 0, 0};
                    lane[k] = wv[0] + wv[1] + wv[2] + wv[3];
                    wsum = _mm_add_ps(wsum, _mm_load_ps(lane));
                }
                part[2] = _mm_add_ps(part[2], part[3]);
                part[0] = _mm_add_ps(part[0], part[1]);
                part[0] = _mm_add_ps(part[0], part[2]);
                sum = _mm_add_ps(sum, part[0]);
            }
            __m128 W = _mm_add_ps(wsum, _mm_movehl_ps(wsum, wsum));
            W = _mm_add_ss(W, _mm_shuffle_ps(W, W, 1));
            W = _mm_shuffle_ps(W, W, 0);
            const __m128 rc = _mm_rcp_ps(W);
            const __m128 inv = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(W, rc)), rc), rc);
            _mm_store_ps(reinterpret_cast<float*>(dst.Pixel(x, y)), _mm_mul_ps(sum, inv));
        }
    }
    return 0;
}

} // namespace CBilateral
