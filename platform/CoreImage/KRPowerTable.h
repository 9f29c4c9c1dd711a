// Powers for the gamma steps read from a table: between 2^-16 and 16 each
// power of two is cut into 1024 equal steps, the exact power (double
// precision) is kept at their ends and values between are linear. The
// relative error stays below (|p (p - 1)| + 2) * 2^-23 of the exact power
// (the straight line's sag plus two float steps; 2.4e-7 for the powers near
// 1 that levels use); zero, NaN, infinities and values outside the range
// take std::pow.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace kr::ci {

class PowerTable {
public:
    explicit PowerTable(float power);
    // The table of `power`, shared: the tables of the last few powers asked
    // for are kept (a render's filters are made again for each render).
    static std::shared_ptr<const PowerTable> shared(float power);
    // |x|^p with the sign of x.
    float signedPow(float x) const {
        uint32_t bits = std::bit_cast<uint32_t>(x) & 0x7fffffffu;
        if (bits - kLow >= kHigh - kLow) return std::copysign(std::pow(std::fabs(x), mPower), x);
        uint32_t k = (bits - kLow) >> kFractionBits;
        float f = float(bits & ((1u << kFractionBits) - 1)) * (1.0f / (1u << kFractionBits));
        return std::copysign(mSteps[2 * k] + f * mSteps[2 * k + 1], x);
    }
    // signedPow on the colour of n straight RGBA pixels; alpha stays. A
    // pixel's three colours go at once, in vector registers, with the same
    // operations.
    void row(float* rgba, int n) const;

private:
    static constexpr int kStepBits = 10, kFractionBits = 23 - kStepBits;
    static constexpr uint32_t kLow = uint32_t(127 - 16) << 23, kHigh = uint32_t(127 + 4) << 23;  // 2^-16, 16
    float mPower;
    // Per step its start's power and the rise to the next step's start.
    std::vector<float> mSteps;
};

} // namespace kr::ci
