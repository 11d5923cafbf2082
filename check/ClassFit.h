// Whether an accuracy class fits a scale, from its verification scale interval e and its number
// of intervals n = Max / e, and the minimum capacity Min that the class sets: the table of
// accuracy classes of the international recommendation for non-automatic weighing instruments.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "check/PermissibleError.h"

// Grams in one unit of the scale (0 kg, 1 lb); nothing for a unit without a name.
std::optional<double> GramsPerUnit(std::optional<std::uint8_t> unit);

// Whether `value` is 1, 2 or 5 times a power of ten.
bool IsDecimalStep(double value);

struct TClassFit {
    bool Fits = false;
    QString Reason;               // why it does not fit; empty when it does
    double MinimumDivisions = 0;  // Min in e, when it fits
};

// e in grams, n = Max / e.
TClassFit FitClass(TAccuracyClass accuracyClass, double divisionGrams, double intervals);

// The class to offer first: III where several fit, else the only one; nothing when none does.
std::optional<TAccuracyClass> SuggestedClass(double divisionGrams, double intervals);
