// A bound on how much a client may send: a bucket that holds `burst` and
// fills at `perSecond`; what finds it empty is over the bound.
#pragma once

#include <cstdint>

namespace quendrafel::server {

class RateBound {
public:
    struct Limits {
        double perSecond = 0;
        double burst = 0;
    };

    RateBound() = default;
    RateBound(Limits limits, std::int64_t now_ms) : limits_(limits), level_(limits.burst), last_ms_(now_ms) {}

    // Takes `amount` at `now_ms`; false when that is more than the bucket holds.
    bool take(double amount, std::int64_t now_ms) {
        if (now_ms > last_ms_) {
            level_ += limits_.perSecond * static_cast<double>(now_ms - last_ms_) / 1000.0;
            if (level_ > limits_.burst) {
                level_ = limits_.burst;
            }
            last_ms_ = now_ms;
        }
        if (amount > level_) {
            return false;
        }
        level_ -= amount;
        return true;
    }

private:
    Limits limits_;
    double level_ = 0;
    std::int64_t last_ms_ = 0;
};

}  // namespace quendrafel::server
