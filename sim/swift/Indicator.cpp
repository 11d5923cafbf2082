#include "Indicator.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace swiftsim {
namespace {

using korvelsim::Mix;

bool IsBlank(char C) {
    return C == ' ' || C == '\t' || C == '\n';
}

std::string_view Trim(std::string_view Text) {
    while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
    while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
    return Text;
}

}  // namespace

Indicator::Indicator(IndicatorConfig Config) : Config_(std::move(Config)) {}

void Indicator::Receive(std::string_view Bytes, std::uint64_t NowMs) {
    if (Gone(NowMs)) return;
    for (const char C : Bytes) {
        if (C == '\r') {
            if (!Overflowed_) Command(Trim(Line_), NowMs);
            Line_.clear();
            Overflowed_ = false;
        } else if (!Overflowed_) {
            Line_ += C;
            // A line this long is noise, not a command: a "P" at its end must not count.
            if (Line_.size() > MaxCommandLength) {
                Line_.clear();
                Overflowed_ = true;
            }
        }
    }
}

void Indicator::Command(std::string_view Line, std::uint64_t NowMs) {
    if (Line == "Z") {
        ZeroOffset_ = Reading(NowMs) + ZeroOffset_;  // the present reading becomes zero
    } else if (Line == "P" && !Config_.Silent) {
        std::string Reply = Config_.Garbage ? GarbageText() : FormatReading(Reading(NowMs));
        if (!Config_.NoCr) Reply += '\r';
        Queue_.push_back({NowMs + Config_.SlowMs, std::move(Reply)});
    }
}

std::string Indicator::TakeDue(std::uint64_t NowMs) {
    std::string Out;
    if (Gone(NowMs)) return Out;
    while (!Queue_.empty() && Queue_.front().DueMs <= NowMs) {
        Out += Queue_.front().Bytes;
        Queue_.pop_front();
    }
    return Out;
}

std::optional<std::uint64_t> Indicator::NextDueMs() const {
    if (Queue_.empty()) return std::nullopt;
    return Queue_.front().DueMs;
}

bool Indicator::Gone(std::uint64_t NowMs) const {
    return Config_.VanishAtMs && NowMs >= *Config_.VanishAtMs;
}

double Indicator::Load(std::uint64_t NowMs) const {
    if (Config_.FixedLoad) return *Config_.FixedLoad;
    // Before the shifted clock reaches 0 the profile holds its start.
    const std::int64_t Shifted = static_cast<std::int64_t>(NowMs) + Config_.OffsetMs;
    return korvelsim::LoadAt(Config_.Profile,
                             Shifted > 0 ? static_cast<std::uint64_t>(Shifted) : 0);
}

double Indicator::Reading(std::uint64_t NowMs) const {
    const std::uint64_t Then = NowMs > Config_.DelayMs ? NowMs - Config_.DelayMs : 0;
    return Load(Then) - ZeroOffset_;
}

std::string Indicator::FormatReading(double Value) const {
    // Halves away from zero, as the rest of the system rounds; printf alone would take an exact
    // binary half (12.25) to the even neighbour.
    const double Scale = std::pow(10.0, Config_.Decimals);
    double Rounded = std::round(Value * Scale) / Scale;
    if (Rounded == 0.0) Rounded = 0.0;  // no "-0.0" on the display
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%*.*f", Config_.Width, Config_.Decimals, Rounded);
    return Buffer;
}

// In turn: an error word, an overload display, an empty reply and line noise. None of them has
// a digit, so none reads as a number whatever the reader's locale; none has a CR.
std::string Indicator::GarbageText() {
    const std::uint64_t N = GarbageCount_++;
    switch (N % 4) {
        case 0:
            return "ERR";
        case 1:
            return "  ----.-";
        case 2:
            return "";
        default: {
            std::string Noise;
            std::uint64_t Bits = Mix(N);
            const std::size_t Length = 4 + Bits % 9;
            for (std::size_t I = 0; I < Length; ++I) {
                Bits = Mix(Bits);
                auto Byte = static_cast<unsigned char>(Bits >> 56);
                if (Byte == '\r' || (Byte >= '0' && Byte <= '9')) Byte ^= 0x80;
                Noise += static_cast<char>(Byte);
            }
            return Noise;
        }
    }
}

}  // namespace swiftsim
