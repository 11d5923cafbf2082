// The simulated network's scenario reader fed arbitrary text. Properties: a text gives either a
// scenario or one message, the message is one line that names the source, and what is read keeps
// the promises the reader makes about KLUIDs, times and sizes. Memory stays bounded (the run
// sets -rss_limit_mb).
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "Scenario.h"

namespace {

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = korvelsim::ParseScenario(text, "fuzz");
    Check(result.Value.has_value() == result.Error.empty(), "a scenario or a message");
    if (!result.Value) {
        Check(result.Error.rfind("korvelCom: bad scenario fuzz", 0) == 0, "message names source");
        Check(result.Error.find_first_of("\r\n") == std::string::npos, "one-line message");
        return 0;
    }
    std::set<std::uint32_t> kluids;
    for (const auto& d : result.Value->Devices) {
        Check(d.Kluid != 0 && kluids.insert(d.Kluid).second, "devices: KLUIDs non-zero, unique");
        Check(!d.LeaveMs || *d.LeaveMs > d.JoinMs, "a device leaves after it joins");
        Check(!d.RejoinMs || (d.LeaveMs && *d.RejoinMs > *d.LeaveMs), "rejoins after leaving");
        Check(!d.Scale.Load.Steps.empty() && d.Scale.Division >= 1, "a scale's settings");
    }
    for (const auto& i : result.Value->Indications)
        Check(i.Record.Kluid != 0 && i.Record.Len <= 255, "indications from a device");
    for (const auto& r : result.Value->Rules)
        Check(r.UntilMs == 0 || r.UntilMs > r.FromMs, "a rule's time window");
    return 0;
}
