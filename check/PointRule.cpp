#include "check/PointRule.h"

#include <algorithm>
#include <cmath>

namespace {

// Readings older than this are of no more use to any rule.
constexpr std::int64_t kKeepMs = 3 * TPointRule::HeldMs;

}  // namespace

void TPointRule::Append(THistory& history, std::int64_t now, double value) {
    history.push_back({now, value});
    while (history.size() > 2 && history[1].Time <= now - kKeepMs) history.pop_front();
}

bool TPointRule::HeldWithin(const THistory& history, std::int64_t now, double band) {
    // The last reading at or before now - HeldMs is the one in force then.
    auto first = history.end();
    for (auto it = history.begin(); it != history.end() && it->Time <= now - HeldMs; ++it)
        first = it;
    if (first == history.end()) return false;
    const auto [low, high] =
        std::minmax_element(first, history.end(),
                            [](const TReading& a, const TReading& b) { return a.Value < b.Value; });
    return high->Value - low->Value <= band;
}

bool TPointRule::ReferenceFresh(std::int64_t now) const {
    return !FReferences.empty() && now - FReferences.back().Time <= ReferenceStaleMs;
}

bool TPointRule::Stable(std::int64_t now) const {
    return FStableSince && now - *FStableSince <= StableFlagStaleMs;
}

void TPointRule::PollSent(std::int64_t) {
    ++FPollsOutstanding;
}

void TPointRule::Stability(std::int64_t now, bool stable) {
    if (stable)
        FStableSince = now;
    else
        FStableSince.reset();
}

void TPointRule::Reference(std::int64_t now, double reading) {
    Append(FReferences, now, reading);
}

void TPointRule::ReferenceLost() {
    FReferences.clear();
}

TPointDecision TPointRule::Weight(std::int64_t now, std::optional<double> weight) {
    FPollsOutstanding = std::max(0, FPollsOutstanding - 1);
    TPointDecision decision;
    decision.Manual = FCapturePending;
    const auto refuse = [&](const QString& reason) {
        if (!decision.Manual) return TPointDecision{};
        FCapturePending = false;
        decision.Kind = TPointDecision::Refuse;
        decision.Reason = reason;
        return decision;
    };

    if (!weight) {
        // Whatever the scale showed before the failure no longer counts as held.
        FWeights.clear();
        return refuse(QStringLiteral("the scale's weight could not be read"));
    }
    // An answer to an earlier poll while a later one is still out: wait for the latest.
    if (FPollsOutstanding > 0) return {};
    Append(FWeights, now, *weight);

    if (FDivision <= 0) return refuse(QStringLiteral("the scale's division is not known yet"));
    if (!ReferenceFresh(now))
        return refuse(QStringLiteral("the reference indicator has no fresh reading"));

    decision.Load = FReferences.back().Value;
    decision.Weight = *weight;
    if (decision.Manual) {
        FCapturePending = false;
        decision.Kind = TPointDecision::Take;
        return decision;
    }
    if (!FAutomatic || !Stable(now)) return {};
    const double halfDivision = FDivision / 2;
    if (!HeldWithin(FWeights, now, halfDivision) || !HeldWithin(FReferences, now, halfDivision))
        return {};
    if (FLastLoad && std::fabs(decision.Load - *FLastLoad) <= MinimumStepDivisions * FDivision)
        return {};
    decision.Kind = TPointDecision::Take;
    return decision;
}
