// The rule that decides when a test point is taken. It is told of every poll of the scale's
// unrounded weight, every answer to it, every stable flag the scale sends and every reading of
// the reference indicator, each with the time on one monotonic clock in ms, and it answers each
// weight with a decision.
//
// A point is taken automatically when the scale reports stable, both readings have held within
// half a division for a second, and the load lies more than 10 divisions from the last point
// taken. A capture asked for by the user is taken with the next good weight, whatever the
// stability. Never from a failed read, a stale reference or a weight older than the last poll.
#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <optional>

struct TPointDecision {
    enum TKind { None, Take, Refuse } Kind = None;
    bool Manual = false;
    double Load = 0;    // the reference's reading
    double Weight = 0;  // the scale's weight
    QString Reason;     // why a capture was refused
};

class TPointRule {
  public:
    static constexpr std::int64_t HeldMs = 1000;
    static constexpr std::int64_t ReferenceStaleMs = 1500;
    static constexpr std::int64_t StableFlagStaleMs = 1000;
    static constexpr double MinimumStepDivisions = 10;

    // e of the scale, 0 while unknown (no point is taken then).
    void SetDivision(double division) { FDivision = division; }
    // The load of the last point taken, or none; after a take-back, the one before.
    void SetLastLoad(std::optional<double> load) { FLastLoad = load; }
    void SetAutomatic(bool on) { FAutomatic = on; }
    bool Automatic() const { return FAutomatic; }

    void PollSent(std::int64_t now);
    // The answer to a poll: a weight, or nothing for a read that failed.
    TPointDecision Weight(std::int64_t now, std::optional<double> weight);
    void Stability(std::int64_t now, bool stable);
    void Reference(std::int64_t now, double reading);
    // The reference has no reading any more (its window hidden or its port changed).
    void ReferenceLost();
    // Take a point with the next weight that answers a poll.
    void RequestCapture() { FCapturePending = true; }
    bool CapturePending() const { return FCapturePending; }

  private:
    struct TReading {
        std::int64_t Time;
        double Value;
    };
    using THistory = std::deque<TReading>;

    static void Append(THistory& history, std::int64_t now, double value);
    // The reading in force HeldMs before now and every one since lie within `band`.
    static bool HeldWithin(const THistory& history, std::int64_t now, double band);
    bool ReferenceFresh(std::int64_t now) const;
    bool Stable(std::int64_t now) const;

    double FDivision = 0;
    std::optional<double> FLastLoad;
    bool FAutomatic = true;
    bool FCapturePending = false;
    int FPollsOutstanding = 0;
    THistory FWeights;
    THistory FReferences;
    std::optional<std::int64_t> FStableSince;  // time of the last stable flag, while stable
};
