#include "platform/CoreImage/KRPowerTable.h"

namespace kr::ci {

PowerTable::PowerTable(float power) : mPower(power) {
    uint32_t steps = (kHigh - kLow) >> kFractionBits;
    mValues.resize(size_t(steps) + 1);
    for (uint32_t k = 0; k <= steps; ++k) {
        double x = double(std::bit_cast<float>(kLow + (k << kFractionBits)));
        mValues[k] = float(std::pow(x, double(power)));
    }
}

} // namespace kr::ci
