// The command line of swift-sim.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Indicator.h"

namespace swiftsim {

struct Options {
    enum class Action { Run, Help, Version };
    Action What = Action::Run;
    std::string Port;  // "COM1" .. "COM255"
    std::optional<std::string> ScenarioFile;
    IndicatorConfig Indicator;
};

struct ParseResult {
    std::optional<Options> Value;
    std::string Error;  // one line, when Value is empty
};

// Arguments without the program name. ScenarioFromEnv is KORVELCOM_SCENARIO (or empty): the
// scenario file taken when --scenario and --load are not given. A scenario file is named here
// and read by LoadProfileFromScenario, so parsing touches no file.
ParseResult ParseOptions(const std::vector<std::string>& Args, const std::string& ScenarioFromEnv);

// The load profile of the first QS 540 in a scenario file of the simulated network.
struct ProfileResult {
    std::optional<korvelsim::LoadProfile> Value;
    std::string Error;
};
ProfileResult LoadProfileFromScenario(const std::string& Path);

std::string HelpText();
std::string VersionText();

}  // namespace swiftsim
