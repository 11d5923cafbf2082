#include "check/ClassFit.h"

#include <QStringList>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr double kAny = std::numeric_limits<double>::infinity();

// One row of the table of accuracy classes: e from..to (grams), n from..to, Min in e.
struct TClassRow {
    TAccuracyClass Class;
    double DivisionFrom;
    double DivisionTo;
    double IntervalsFrom;
    double IntervalsTo;
    double MinimumDivisions;
};

constexpr std::array<TClassRow, 6> kRows{{
    {TAccuracyClass::I, 0.001, kAny, 50000, kAny, 100},
    {TAccuracyClass::II, 0.001, 0.05, 100, 100000, 20},
    {TAccuracyClass::II, 0.1, kAny, 5000, 100000, 50},
    {TAccuracyClass::III, 0.1, 2, 100, 10000, 20},
    {TAccuracyClass::III, 5, kAny, 500, 10000, 20},
    {TAccuracyClass::IIII, 5, kAny, 100, 1000, 10},
}};

// e and n come from a scale and a unit conversion: an edge may be missed by rounding only.
bool AtLeast(double value, double edge) {
    return value >= edge * (1 - 1e-9);
}
bool AtMost(double value, double edge) {
    return value <= edge * (1 + 1e-9);
}

QString Number(double value) {
    return QString::number(value, 'g', 10);
}

QString Range(double from, double to, const QString& unit) {
    if (std::isinf(to)) return QStringLiteral("at least %1%2").arg(Number(from), unit);
    return QStringLiteral("%1%3 to %2%3").arg(Number(from), Number(to), unit);
}

}  // namespace

std::optional<double> GramsPerUnit(std::optional<std::uint8_t> unit) {
    if (unit == 0) return 1000.0;
    if (unit == 1) return 453.59237;  // the international avoirdupois pound
    return std::nullopt;
}

bool IsDecimalStep(double value) {
    if (!(value > 0) || !std::isfinite(value)) return false;
    const double mantissa = value / std::pow(10.0, std::floor(std::log10(value) + 1e-12));
    for (const double step : {1.0, 2.0, 5.0, 10.0})
        if (std::fabs(mantissa - step) <= 1e-9 * step) return true;
    return false;
}

TClassFit FitClass(TAccuracyClass accuracyClass, double divisionGrams, double intervals) {
    const QString name = AccuracyClassText(accuracyClass);
    QStringList divisionRanges;
    for (const TClassRow& row : kRows) {
        if (row.Class != accuracyClass) continue;
        divisionRanges << Range(row.DivisionFrom, row.DivisionTo, QStringLiteral(" g"));
        if (!AtLeast(divisionGrams, row.DivisionFrom) || !AtMost(divisionGrams, row.DivisionTo))
            continue;
        if (AtLeast(intervals, row.IntervalsFrom) && AtMost(intervals, row.IntervalsTo))
            return {true, {}, row.MinimumDivisions};
        return {false,
                QStringLiteral("class %1 with e = %2 g needs n = Max / e of %3; this scale has %4")
                    .arg(name, Number(divisionGrams),
                         Range(row.IntervalsFrom, row.IntervalsTo, QString()), Number(intervals)),
                0};
    }
    return {false,
            QStringLiteral("class %1 needs e of %2; this scale has e = %3 g")
                .arg(name, divisionRanges.join(QStringLiteral(" or ")), Number(divisionGrams)),
            0};
}

std::optional<TAccuracyClass> SuggestedClass(double divisionGrams, double intervals) {
    if (FitClass(TAccuracyClass::III, divisionGrams, intervals).Fits) return TAccuracyClass::III;
    for (const TAccuracyClass c : {TAccuracyClass::II, TAccuracyClass::IIII, TAccuracyClass::I})
        if (FitClass(c, divisionGrams, intervals).Fits) return c;
    return std::nullopt;
}
