// A client of the simulated network for tests: installs callbacks that record every event with
// its network time, and lets a test hook into them to act from inside a callback, as the program
// does. Also small helpers to build request records.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "KorvelSim.h"
#include "klxwin/KorvelComInterface.h"

// The 24 entry points, declared from the contract's list; the tests link the library.
#define SIMTEST_DECLARE(name, result, params) result KORVELCOM_CALL KorvelCom_##name params;
extern "C" {
KORVELCOM_ENTRY_POINTS(SIMTEST_DECLARE)
}
#undef SIMTEST_DECLARE

namespace simtest {

inline constexpr std::uint32_t OwnKluid = 0x010A0001;
inline constexpr std::uint32_t PcInterface = 0x64010001;  // 100-001-1
inline constexpr std::uint32_t Scale = 0xC8020007;        // 200-002-7
inline constexpr std::uint32_t OtherScale = 0xC8020008;   // 200-002-8

class SimClient {
  public:
    SimClient();
    ~SimClient();

    // KorvelCom_Init with the program's KLUID and this client's tables.
    std::uint32_t Start();

    // Every callback in order: "t=<ms> <what>".
    std::vector<std::string> Log;
    std::vector<TConfirmationRecord> ReadConfirmations, WriteConfirmations, SendConfirmations;
    std::vector<TReadIndicationRecord> ReadIndications;
    std::vector<TIndicationRecord> WriteIndications, SendIndications;
    std::vector<std::uint32_t> Connected, Disconnected, StackErrors;
    // The device list fetched inside each connected/disconnected callback.
    std::vector<std::vector<std::uint32_t>> ListsSeen;
    unsigned ManagementRx = 0, ManagementTx = 0, TransferRx = 0, TransferTx = 0;
    int MaxDepth = 0;  // deepest nesting of callbacks seen

    // Hooks run inside the callbacks.
    std::function<void(std::uint32_t)> OnConnected;
    std::function<void(const TConfirmationRecord&)> OnReadConfirmation;
    std::function<std::uint32_t(const TIndicationRecord&)> OnSendIndication;
    std::function<std::uint32_t(const TIndicationRecord&)> OnWriteIndication;
    std::function<std::uint32_t(const TReadIndicationRecord&)> OnReadIndication;

    static SimClient* Current;
    int Depth = 0;
    void Note(const std::string& What);
};

// Clears KORVELCOM_SCENARIO, resets the library and makes a fresh client.
class SimTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads a scenario text and starts the stack; fails the test when either is refused.
    void Start(const std::string& Scenario);
    static void Run(std::uint32_t Ms) { ASSERT_EQ(KorvelCom_Runner(Ms), 0u); }

    SimClient Client;
};

// Request records as the program fills them.
TReadRequestRecord ReadRecord(std::uint32_t Kluid, std::uint8_t Index, std::uint32_t Subindex,
                              std::uint32_t TimeoutMs = 2000);
TWriteRequestRecord WriteRecord(std::uint32_t Kluid, std::uint8_t Index, std::uint32_t Subindex,
                                std::initializer_list<std::uint8_t> Bytes, bool Confirmed,
                                std::uint32_t TimeoutMs = 2000);

std::uint32_t Read(std::uint32_t Kluid, std::uint8_t Index, std::uint32_t Subindex,
                   std::uint32_t TimeoutMs = 2000);
std::uint32_t Write(std::uint32_t Kluid, std::uint8_t Index, std::uint32_t Subindex,
                    std::initializer_list<std::uint8_t> Bytes, bool Confirmed,
                    std::uint32_t TimeoutMs = 2000);

// The value bytes of a record, as a vector for comparison.
std::vector<std::uint8_t> Bytes(const std::uint8_t* Dat, std::size_t Len);
std::vector<TKorvelSimRecord> Records();

}  // namespace simtest
