#include "platform/CoreImage/KRPowerTable.h"

#include <deque>
#include <mutex>

namespace kr::ci {

PowerTable::PowerTable(float power) : mPower(power) {
    uint32_t steps = (kHigh - kLow) >> kFractionBits;
    mValues.resize(size_t(steps) + 1);
    for (uint32_t k = 0; k <= steps; ++k) {
        double x = double(std::bit_cast<float>(kLow + (k << kFractionBits)));
        mValues[k] = float(std::pow(x, double(power)));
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
