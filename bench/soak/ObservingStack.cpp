// A stack library for the soak run: it loads the simulated network (the absolute path in
// SOAK_STACK_TARGET), forwards every entry point to it and counts what passes between the
// program and the network. Every second of network time it reports a stack warning through
// the simulator and writes its counts to the file SOAK_COUNTERS as "name value" lines, so the
// program itself carries no measuring code.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "KorvelSim.h"
#include "klxwin/KorvelComInterface.h"

#define SOAK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::uint8_t kWeightIndex = 41;
constexpr std::uint32_t kUnroundedSubindex = 3;
constexpr std::uint32_t kPeriodicalSubindex = 8;
constexpr std::uint32_t kWarningCode = 60;  // a code the status record files as a warning

struct TCounts {
    std::uint64_t WeightReadsAccepted = 0;
    std::uint64_t WeightReadsAnswered = 0;  // read confirmations of the weight with result 0
    std::uint64_t WeightReadsFailed = 0;    // read confirmations of the weight with a failure
    std::uint64_t PeriodicalDelivered = 0;  // send indications of the periodical weight
    std::uint64_t PeriodicalAccepted = 0;   // ... to which the program answered 0
    std::uint64_t TransferCalls = 0;        // requests and responses the program made
    std::uint64_t TransferCallbacks = 0;    // indications and confirmations delivered
    std::uint64_t StackErrors = 0;          // stack error callbacks delivered
    std::uint64_t NetworkMs = 0;
};

TCounts Counts;
TKorvelComApi Target;
TKorvelComTransferCallbacks ProgramTransfer{};
TKorvelComManagementCallbacks ProgramManagement{};
void (*ClearRecords)() = nullptr;
std::uint32_t (*InjectStackError)(std::uint32_t, std::uint32_t) = nullptr;
std::uint64_t NextReportMs = 1000;
std::uint64_t NextWarningMs = 0;
std::uint64_t WarningPeriodMs = 10000;

void WriteCounts() {
    const char* path = std::getenv("SOAK_COUNTERS");
    if (!path || !*path) return;
    const std::string temporary = std::string(path) + ".new";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) return;
    std::fprintf(file,
                 "network_ms %llu\nweight_reads_accepted %llu\nweight_reads_answered %llu\n"
                 "weight_reads_failed %llu\nperiodical_delivered %llu\nperiodical_accepted %llu\n"
                 "transfer_calls %llu\ntransfer_callbacks %llu\nstack_errors %llu\n",
                 static_cast<unsigned long long>(Counts.NetworkMs),
                 static_cast<unsigned long long>(Counts.WeightReadsAccepted),
                 static_cast<unsigned long long>(Counts.WeightReadsAnswered),
                 static_cast<unsigned long long>(Counts.WeightReadsFailed),
                 static_cast<unsigned long long>(Counts.PeriodicalDelivered),
                 static_cast<unsigned long long>(Counts.PeriodicalAccepted),
                 static_cast<unsigned long long>(Counts.TransferCalls),
                 static_cast<unsigned long long>(Counts.TransferCallbacks),
                 static_cast<unsigned long long>(Counts.StackErrors));
    std::fclose(file);
    std::rename(temporary.c_str(), path);
}

// Written once more when the program ends.
struct TFinalReport {
    ~TFinalReport() { WriteCounts(); }
} FinalReport;

bool LoadTarget() {
    const char* path = std::getenv("SOAK_STACK_TARGET");
    if (!path) return false;
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    bool complete = true;
#define SOAK_RESOLVE(name, result, params)                                                \
    Target.name = reinterpret_cast<TKorvelCom_##name>(dlsym(handle, "KorvelCom_" #name)); \
    complete = complete && Target.name;
    KORVELCOM_ENTRY_POINTS(SOAK_RESOLVE)
#undef SOAK_RESOLVE
    ClearRecords = reinterpret_cast<void (*)()>(dlsym(handle, "KorvelSim_ClearRecords"));
    InjectStackError = reinterpret_cast<std::uint32_t (*)(std::uint32_t, std::uint32_t)>(
        dlsym(handle, "KorvelSim_InjectStackError"));
    return complete && ClearRecords && InjectStackError;
}

bool IsWeight(std::uint8_t index, std::uint32_t subindex, std::uint32_t wanted) {
    return index == kWeightIndex && subindex == wanted;
}

// ---- the program's callbacks, counted on their way ----

std::uint32_t WriteIndication(const TIndicationRecord* r) {
    ++Counts.TransferCallbacks;
    return ProgramTransfer.WriteIndication(r);
}
std::uint32_t SendIndication(const TIndicationRecord* r) {
    ++Counts.TransferCallbacks;
    const bool periodical = IsWeight(r->Index, r->Subindex, kPeriodicalSubindex);
    if (periodical) ++Counts.PeriodicalDelivered;
    const std::uint32_t result = ProgramTransfer.SendIndication(r);
    if (periodical && result == 0) ++Counts.PeriodicalAccepted;
    return result;
}
std::uint32_t ReadIndication(const TReadIndicationRecord* r) {
    ++Counts.TransferCallbacks;
    return ProgramTransfer.ReadIndication(r);
}
void WriteConfirmation(const TConfirmationRecord* r) {
    ++Counts.TransferCallbacks;
    ProgramTransfer.WriteConfirmation(r);
}
void SendConfirmation(const TConfirmationRecord* r) {
    ++Counts.TransferCallbacks;
    ProgramTransfer.SendConfirmation(r);
}
void ReadConfirmation(const TConfirmationRecord* r) {
    ++Counts.TransferCallbacks;
    if (IsWeight(r->Index, r->Subindex, kUnroundedSubindex))
        ++(r->Result == 0 ? Counts.WeightReadsAnswered : Counts.WeightReadsFailed);
    ProgramTransfer.ReadConfirmation(r);
}
void StackError(std::uint32_t code) {
    ++Counts.StackErrors;
    ProgramManagement.StackError(code);
}

}  // namespace

// ---- the 24 entry points ----

SOAK_EXPORT std::uint32_t KorvelCom_Init(std::uint32_t Kluid, std::uint32_t InitFlag,
                                         std::uint32_t Arg3, std::uint32_t Arg4,
                                         const TKorvelComTransferCallbacks* Transfer,
                                         const TKorvelComManagementCallbacks* Management) {
    if (!LoadTarget() || !Transfer || !Management) return 201;
    if (const char* period = std::getenv("SOAK_WARNING_MS"); period && std::atoi(period) > 0)
        WarningPeriodMs = static_cast<std::uint64_t>(std::atoi(period));
    NextWarningMs = WarningPeriodMs;
    ProgramTransfer = *Transfer;
    ProgramManagement = *Management;
    const TKorvelComTransferCallbacks transfer{WriteIndication, WriteConfirmation,
                                               SendIndication,  SendConfirmation,
                                               ReadIndication,  ReadConfirmation};
    TKorvelComManagementCallbacks management = *Management;
    management.StackError = StackError;
    return Target.Init(Kluid, InitFlag, Arg3, Arg4, &transfer, &management);
}

SOAK_EXPORT std::uint32_t KorvelCom_Runner(std::uint32_t ElapsedMs) {
    Counts.NetworkMs += ElapsedMs;
    if (Counts.NetworkMs >= NextWarningMs) {
        NextWarningMs += WarningPeriodMs;
        InjectStackError(kWarningCode, 0);
    }
    if (Counts.NetworkMs >= NextReportMs) {
        NextReportMs += 1000;
        ClearRecords();  // the soak reads none of them; keeps the simulator's buffer empty
        WriteCounts();
    }
    return Target.Runner(ElapsedMs);
}

SOAK_EXPORT std::uint32_t KorvelCom_ReadRequest(const TReadRequestRecord* r) {
    ++Counts.TransferCalls;
    const std::uint32_t result = Target.ReadRequest(r);
    if (result == 0 && IsWeight(r->Index, r->Subindex, kUnroundedSubindex))
        ++Counts.WeightReadsAccepted;
    return result;
}
SOAK_EXPORT std::uint32_t KorvelCom_WriteRequest(const TWriteRequestRecord* r) {
    ++Counts.TransferCalls;
    return Target.WriteRequest(r);
}
SOAK_EXPORT std::uint32_t KorvelCom_SendRequest(const TSendRequestRecord* r) {
    ++Counts.TransferCalls;
    return Target.SendRequest(r);
}
SOAK_EXPORT std::uint32_t KorvelCom_ReadResponse(const TReadResponseRecord* r) {
    ++Counts.TransferCalls;
    return Target.ReadResponse(r);
}
SOAK_EXPORT std::uint32_t KorvelCom_WriteResponse(const TResponseRecord* r) {
    ++Counts.TransferCalls;
    return Target.WriteResponse(r);
}
SOAK_EXPORT std::uint32_t KorvelCom_SendResponse(const TResponseRecord* r) {
    ++Counts.TransferCalls;
    return Target.SendResponse(r);
}

// The rest pass straight through.
#define SOAK_FORWARD_NO_ARGUMENTS(name)            \
    SOAK_EXPORT std::uint32_t KorvelCom_##name() { \
        return Target.name();                      \
    }
SOAK_FORWARD_NO_ARGUMENTS(DeInit)
SOAK_FORWARD_NO_ARGUMENTS(GetStackVersion)
SOAK_FORWARD_NO_ARGUMENTS(GetVersion)
SOAK_FORWARD_NO_ARGUMENTS(GetNumberOfConnectedDevices)
SOAK_FORWARD_NO_ARGUMENTS(GetMyId)
SOAK_FORWARD_NO_ARGUMENTS(GetMyKluid)
SOAK_FORWARD_NO_ARGUMENTS(GetGroup)
SOAK_FORWARD_NO_ARGUMENTS(EnterSilentState)
SOAK_FORWARD_NO_ARGUMENTS(ExitSilentState)
SOAK_FORWARD_NO_ARGUMENTS(IsInSilentState)
SOAK_FORWARD_NO_ARGUMENTS(EnableApplicationResetRequest)
SOAK_FORWARD_NO_ARGUMENTS(DisableApplicationResetRequest)
SOAK_FORWARD_NO_ARGUMENTS(GetDeviceTimeout)
#undef SOAK_FORWARD_NO_ARGUMENTS

SOAK_EXPORT std::uint32_t KorvelCom_GetConnectedDevices(std::uint32_t* Devices,
                                                        std::uint32_t Count) {
    return Target.GetConnectedDevices(Devices, Count);
}
SOAK_EXPORT std::uint32_t KorvelCom_SetGroup(std::uint32_t Group) {
    return Target.SetGroup(Group);
}
SOAK_EXPORT std::uint32_t KorvelCom_SetDeviceTimeout(std::uint32_t TimeoutMs) {
    return Target.SetDeviceTimeout(TimeoutMs);
}
