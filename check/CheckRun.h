// One calibration check: the scale's identity, the choices, and the test points taken, each
// with its error, its permissible error and its verdict.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "check/PermissibleError.h"

// What the scale said about itself; a value it has not (yet) given is empty.
struct TScaleIdentity {
    QString Kluid;  // as text, e.g. "200-002-1234"
    std::optional<std::uint16_t> FirmwareChecksum;
    std::optional<std::uint32_t> AdjustmentCounter;
    std::optional<std::uint32_t> Capacity;  // Max, in the unit
    std::optional<std::uint8_t> Division;   // e, in the unit
    std::optional<std::uint8_t> Unit;       // 0 kg, 1 lb

    bool operator==(const TScaleIdentity&) const = default;
};

QString UnitText(const std::optional<std::uint8_t>& unit);  // "kg", "lb", "??"

struct TCheckChoices {
    TAccuracyClass Class = TAccuracyClass::III;
    TVerification Verification = TVerification::Initial;
};

enum class TLoadDirection { Increasing, Decreasing };
QString LoadDirectionText(TLoadDirection direction);  // "up", "down"

struct TCheckPoint {
    QDateTime Time;
    double Load = 0;    // L, the reference's reading
    double Weight = 0;  // I, the scale's unrounded weight
    double Division = 1;
    TLoadDirection Direction = TLoadDirection::Increasing;
    bool Manual = false;
    // Worked out from the above and the choices.
    double Error = 0;           // E = I - L, in the unit
    double ErrorDivisions = 0;  // E / e
    double Permissible = 0;     // maximum permissible error at L, in divisions
    bool Pass = false;
};

enum class TOverallVerdict { NoPoints, Pass, Fail };
QString OverallVerdictText(TOverallVerdict verdict);  // "no points", "pass", "fail"

class TCheckRun {
  public:
    const TScaleIdentity& Identity() const { return FIdentity; }
    void SetIdentity(const TScaleIdentity& identity) { FIdentity = identity; }

    const TCheckChoices& Choices() const { return FChoices; }
    // Works every point's permissible error and verdict out again.
    void SetChoices(const TCheckChoices& choices);

    // Adds a point at load L with weight I on a scale of division e (e > 0). Its direction
    // follows from the previous point's load; the first point counts as increasing.
    const TCheckPoint& Add(const QDateTime& time, double load, double weight, double division,
                           bool manual);
    // Takes the last point back; false when there is none.
    bool TakeBack();
    void Clear() { FPoints.clear(); }

    const std::vector<TCheckPoint>& Points() const { return FPoints; }
    std::optional<double> LastLoad() const;
    TOverallVerdict Verdict() const;

  private:
    void Judge(TCheckPoint& point) const;

    TScaleIdentity FIdentity;
    TCheckChoices FChoices;
    std::vector<TCheckPoint> FPoints;
};
