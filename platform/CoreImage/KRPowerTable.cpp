#include "platform/CoreImage/KRPowerTable.h"

#include <deque>
#include <emmintrin.h>
#include <mutex>

namespace kr::ci {

PowerTable::PowerTable(float power) : mPower(power) {
    uint32_t steps = (kHigh - kLow) >> kFractionBits;
    std::vector<float> ends(size_t(steps) + 1);
    for (uint32_t k = 0; k <= steps; ++k) {
        double x = double(std::bit_cast<float>(kLow + (k << kFractionBits)));
        ends[k] = float(std::pow(x, double(power)));
    }
    mSteps.resize(2 * size_t(steps));
    for (size_t k = 0; k < steps; ++k) mSteps[2 * k] = ends[k], mSteps[2 * k + 1] = ends[k + 1] - ends[k];
}

void PowerTable::row(float* rgba, int n) const {
    const __m128i magnitude = _mm_set1_epi32(0x7fffffff), low = _mm_set1_epi32(int(kLow)),
                  high = _mm_set1_epi32(int(kHigh)), fraction = _mm_set1_epi32((1 << kFractionBits) - 1);
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(int(0x80000000u))), scale = _mm_set1_ps(1.0f / (1u << kFractionBits));
    const __m128 colour = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    for (int i = 0; i < n; ++i, rgba += 4) {
        const __m128 px = _mm_loadu_ps(rgba);
        const __m128i bits = _mm_and_si128(_mm_castps_si128(px), magnitude);
        // In the table: kLow <= bits < kHigh (both below 2^31, so signed compares do).
        __m128i inside = _mm_andnot_si128(_mm_cmplt_epi32(bits, low), _mm_cmplt_epi32(bits, high));
        if ((_mm_movemask_ps(_mm_castsi128_ps(inside)) & 7) != 7) {
            for (int j = 0; j < 3; ++j) rgba[j] = signedPow(rgba[j]);
            continue;
        }
        alignas(16) int32_t k[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(k), _mm_srli_epi32(_mm_sub_epi32(bits, low), kFractionBits));
        auto pair = [&](int j) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&mSteps[2 * size_t(k[j])]))); };
        const __m128 ab = _mm_unpacklo_ps(pair(0), pair(1)), cc = pair(2);  // (s0, s1, r0, r1), (s2, r2, 0, 0)
        const __m128 c2 = _mm_unpacklo_ps(cc, cc);                             // (s2, s2, r2, r2)
        const __m128 start = _mm_movelh_ps(ab, c2), rise = _mm_movehl_ps(c2, ab);
        const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(bits, fraction)), scale);
        const __m128 v = _mm_add_ps(start, _mm_mul_ps(f, rise));
        const __m128 signed_ = _mm_or_ps(_mm_andnot_ps(sign, v), _mm_and_ps(sign, px));  // copysign
        _mm_storeu_ps(rgba, _mm_or_ps(_mm_and_ps(colour, signed_), _mm_andnot_ps(colour, px)));
    }
}

std::shared_ptr<const PowerTable> PowerTable::shared(float power) {
    constexpr size_t kKept = 8;
    static std::mutex lock;
    static std::deque<std::shared_ptr<const PowerTable>> kept;  // the latest first
    std::lock_guard<std::mutex> hold(lock);
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (std::bit_cast<uint32_t>((*it)->mPower) == std::bit_cast<uint32_t>(power)) {
            std::shared_ptr<const PowerTable> table = *it;
            kept.erase(it);
            kept.push_front(table);
            return table;
        }
    kept.push_front(std::make_shared<const PowerTable>(power));
    if (kept.size() > kKept) kept.pop_back();
    return kept.front();
}

} // namespace kr::ci
