#include "app/ScaleAbsence.h"

#include <utility>

namespace {

constexpr TResultCode kDeviceNotInNetwork = 21;
constexpr TResultCode kNoDeviceInNetwork = 22;

}  // namespace

bool TScaleAbsence::MeansAway(TResultCode code) {
    return code == kDeviceNotInNetwork || code == kNoDeviceInNetwork;
}

bool TScaleAbsence::Refused() {
    FAway = true;
    return !std::exchange(FTold, true);
}
