#include "check/CheckRun.h"

#include <cmath>

namespace {

// An error that equals its limit passes; the weight is a 32-bit float, so an error worked out
// from it may lie above an exact limit by its rounding alone.
constexpr double kVerdictTolerance = 1e-6;  // in divisions

}  // namespace

QString UnitText(const std::optional<std::uint8_t>& unit) {
    if (unit == 0) return QStringLiteral("kg");
    if (unit == 1) return QStringLiteral("lb");
    return QStringLiteral("??");
}

QString LoadDirectionText(TLoadDirection direction) {
    return direction == TLoadDirection::Increasing ? QStringLiteral("up") : QStringLiteral("down");
}

QString OverallVerdictText(TOverallVerdict verdict) {
    switch (verdict) {
        case TOverallVerdict::Pass:
            return QStringLiteral("pass");
        case TOverallVerdict::Fail:
            return QStringLiteral("fail");
        case TOverallVerdict::NoPoints:
            break;
    }
    return QStringLiteral("no points");
}

void TCheckRun::SetChoices(const TCheckChoices& choices) {
    FChoices = choices;
    for (TCheckPoint& point : FPoints) Judge(point);
}

void TCheckRun::Judge(TCheckPoint& point) const {
    point.Error = point.Weight - point.Load;
    point.ErrorDivisions = point.Error / point.Division;
    point.Permissible =
        MaximumPermissibleError(FChoices.Class, FChoices.Verification, point.Load / point.Division);
    point.Pass = std::fabs(point.ErrorDivisions) <= point.Permissible + kVerdictTolerance;
}

const TCheckPoint& TCheckRun::Add(const QDateTime& time, double load, double weight,
                                  double division, bool manual) {
    TCheckPoint point;
    point.Time = time;
    point.Load = load;
    point.Weight = weight;
    point.Division = division;
    point.Manual = manual;
    if (!FPoints.empty()) {
        const TCheckPoint& previous = FPoints.back();
        if (load > previous.Load)
            point.Direction = TLoadDirection::Increasing;
        else if (load < previous.Load)
            point.Direction = TLoadDirection::Decreasing;
        else
            point.Direction = previous.Direction;
    }
    Judge(point);
    FPoints.push_back(point);
    return FPoints.back();
}

bool TCheckRun::TakeBack() {
    if (FPoints.empty()) return false;
    FPoints.pop_back();
    return true;
}

std::optional<double> TCheckRun::LastLoad() const {
    if (FPoints.empty()) return std::nullopt;
    return FPoints.back().Load;
}

TOverallVerdict TCheckRun::Verdict() const {
    if (FPoints.empty()) return TOverallVerdict::NoPoints;
    for (const TCheckPoint& point : FPoints)
        if (!point.Pass) return TOverallVerdict::Fail;
    return TOverallVerdict::Pass;
}
