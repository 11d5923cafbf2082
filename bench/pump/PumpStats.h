// What both pumps record of their steps, and the report they leave for the script. Plain C++.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace pump {

// CLOCK_MONOTONIC, the clock the script reads too, so that times compare across processes.
inline std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

class StepLog {
  public:
    StepLog() { gapsNs_.reserve(1 << 20); }

    // One step that handed `ms` milliseconds over, at `nowNs`.
    void Step(std::int64_t nowNs, std::uint32_t ms) {
        if (steps_ == 0) {
            firstNs_ = nowNs;
        } else {
            gapsNs_.push_back(nowNs - lastNs_);
            handedMs_ += ms;  // the first step's milliseconds are from before the first point
        }
        lastNs_ = nowNs;
        ++steps_;
    }

    // Writes the figures as JSON members, without the braces around them.
    void WriteMembers(std::FILE* out) {
        std::sort(gapsNs_.begin(), gapsNs_.end());
        const auto percentile = [this](double p) -> std::int64_t {
            if (gapsNs_.empty()) return 0;
            const auto at = static_cast<std::size_t>(p * static_cast<double>(gapsNs_.size() - 1));
            return gapsNs_[at];
        };
        std::fprintf(out,
                     "\"steps\": %llu, \"first_ns\": %lld, \"last_ns\": %lld, "
                     "\"handed_ms\": %llu, \"gap_p99_ns\": %lld, \"gap_max_ns\": %lld",
                     static_cast<unsigned long long>(steps_), static_cast<long long>(firstNs_),
                     static_cast<long long>(lastNs_), static_cast<unsigned long long>(handedMs_),
                     static_cast<long long>(percentile(0.99)),
                     static_cast<long long>(gapsNs_.empty() ? 0 : gapsNs_.back()));
    }

  private:
    std::uint64_t steps_ = 0;
    std::int64_t firstNs_ = 0;
    std::int64_t lastNs_ = 0;
    std::uint64_t handedMs_ = 0;
    std::vector<std::int64_t> gapsNs_;
};

}  // namespace pump
