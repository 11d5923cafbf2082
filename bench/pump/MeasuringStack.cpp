// A stack library that measures the program from outside: it exports the 24 entry points,
// forwards each to the library PUMP_FORWARD_LIBRARY names (the simulated network) and notes
// what the program does with the time and the weights it is given. The program loads it as
// it loads any stack library (KORVELCOM_LIBRARY); at exit the notes go to the file PUMP_REPORT
// names, as JSON.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "PumpStats.h"
#include "klxwin/KorvelComInterface.h"

namespace {

constexpr std::uint8_t kWeightIndex = 41;
constexpr std::uint32_t kWeightUnroundedSubindex = 3;
constexpr std::uint32_t kWeightPeriodicalSubindex = 8;

struct Confirmation {
    std::int64_t enteredNs;   // the stack hands the confirmation to the program's dispatch
    std::int64_t returnedNs;  // the dispatch returns; the line has been printed by then
};

struct Notes {
    TKorvelComApi forward;
    TKorvelComTransferCallbacks program{};
    pump::StepLog steps;
    std::vector<Confirmation> confirmations;
    std::uint64_t periodicalSent = 0;
    std::uint64_t periodicalAccepted = 0;
    bool loaded = false;

    Notes() {
        confirmations.reserve(1 << 16);
        const char* path = std::getenv("PUMP_FORWARD_LIBRARY");
        void* library = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!library) return;
        loaded = true;
#define PUMP_RESOLVE(name, result, params)                                                  \
    forward.name = reinterpret_cast<TKorvelCom_##name>(dlsym(library, "KorvelCom_" #name)); \
    loaded = loaded && forward.name != nullptr;
        KORVELCOM_ENTRY_POINTS(PUMP_RESOLVE)
#undef PUMP_RESOLVE
    }

    ~Notes() {
        const char* path = std::getenv("PUMP_REPORT");
        std::FILE* out = path ? std::fopen(path, "w") : nullptr;
        if (!out) return;
        std::fputc('{', out);
        steps.WriteMembers(out);
        std::fprintf(out, ", \"periodical_sent\": %llu, \"periodical_accepted\": %llu",
                     static_cast<unsigned long long>(periodicalSent),
                     static_cast<unsigned long long>(periodicalAccepted));
        std::fputs(", \"confirmations\": [", out);
        for (std::size_t i = 0; i < confirmations.size(); ++i)
            std::fprintf(out, "%s[%lld, %lld]", i ? ", " : "",
                         static_cast<long long>(confirmations[i].enteredNs),
                         static_cast<long long>(confirmations[i].returnedNs));
        std::fputs("]}\n", out);
        std::fclose(out);
    }
};

Notes& The() {
    static Notes notes;
    return notes;
}

void KORVELCOM_CALL ReadConfirmation(const TConfirmationRecord* record) {
    const bool weight = record && record->Index == kWeightIndex &&
                        record->Subindex == kWeightUnroundedSubindex && record->Result == 0;
    const std::int64_t entered = pump::MonotonicNs();
    The().program.ReadConfirmation(record);
    if (weight) The().confirmations.push_back({entered, pump::MonotonicNs()});
}

std::uint32_t KORVELCOM_CALL SendIndication(const TIndicationRecord* record) {
    const std::uint32_t result = The().program.SendIndication(record);
    if (record && record->Index == kWeightIndex && record->Subindex == kWeightPeriodicalSubindex) {
        ++The().periodicalSent;
        if (result == 0) ++The().periodicalAccepted;
    }
    return result;
}

constexpr std::uint32_t kNotLoaded = 3;  // "not initialised": nothing to forward to

}  // namespace

#define PUMP_EXPORT extern "C" __attribute__((visibility("default"))) std::uint32_t KORVELCOM_CALL
#define PUMP_FORWARD(name, ...) return The().loaded ? The().forward.name(__VA_ARGS__) : kNotLoaded

PUMP_EXPORT KorvelCom_Init(std::uint32_t kluid, std::uint32_t initFlag, std::uint32_t arg3,
                           std::uint32_t arg4, const TKorvelComTransferCallbacks* transfer,
                           const TKorvelComManagementCallbacks* management) {
    if (!The().loaded || !transfer) return kNotLoaded;
    The().program = *transfer;
    TKorvelComTransferCallbacks measured = *transfer;
    if (transfer->ReadConfirmation) measured.ReadConfirmation = ReadConfirmation;
    if (transfer->SendIndication) measured.SendIndication = SendIndication;
    return The().forward.Init(kluid, initFlag, arg3, arg4, &measured, management);
}

PUMP_EXPORT KorvelCom_Runner(std::uint32_t elapsedMs) {
    The().steps.Step(pump::MonotonicNs(), elapsedMs);
    PUMP_FORWARD(Runner, elapsedMs);
}

PUMP_EXPORT KorvelCom_DeInit() {
    PUMP_FORWARD(DeInit);
}
PUMP_EXPORT KorvelCom_GetStackVersion() {
    PUMP_FORWARD(GetStackVersion);
}
PUMP_EXPORT KorvelCom_GetVersion() {
    PUMP_FORWARD(GetVersion);
}
PUMP_EXPORT KorvelCom_GetNumberOfConnectedDevices() {
    PUMP_FORWARD(GetNumberOfConnectedDevices);
}
PUMP_EXPORT KorvelCom_GetConnectedDevices(std::uint32_t* devices, std::uint32_t count) {
    PUMP_FORWARD(GetConnectedDevices, devices, count);
}
PUMP_EXPORT KorvelCom_ReadRequest(const TReadRequestRecord* request) {
    PUMP_FORWARD(ReadRequest, request);
}
PUMP_EXPORT KorvelCom_WriteRequest(const TWriteRequestRecord* request) {
    PUMP_FORWARD(WriteRequest, request);
}
PUMP_EXPORT KorvelCom_SendRequest(const TSendRequestRecord* request) {
    PUMP_FORWARD(SendRequest, request);
}
PUMP_EXPORT KorvelCom_ReadResponse(const TReadResponseRecord* response) {
    PUMP_FORWARD(ReadResponse, response);
}
PUMP_EXPORT KorvelCom_WriteResponse(const TResponseRecord* response) {
    PUMP_FORWARD(WriteResponse, response);
}
PUMP_EXPORT KorvelCom_SendResponse(const TResponseRecord* response) {
    PUMP_FORWARD(SendResponse, response);
}
PUMP_EXPORT KorvelCom_GetMyId() {
    PUMP_FORWARD(GetMyId);
}
PUMP_EXPORT KorvelCom_GetMyKluid() {
    PUMP_FORWARD(GetMyKluid);
}
PUMP_EXPORT KorvelCom_SetGroup(std::uint32_t group) {
    PUMP_FORWARD(SetGroup, group);
}
PUMP_EXPORT KorvelCom_GetGroup() {
    PUMP_FORWARD(GetGroup);
}
PUMP_EXPORT KorvelCom_EnterSilentState() {
    PUMP_FORWARD(EnterSilentState);
}
PUMP_EXPORT KorvelCom_ExitSilentState() {
    PUMP_FORWARD(ExitSilentState);
}
PUMP_EXPORT KorvelCom_IsInSilentState() {
    PUMP_FORWARD(IsInSilentState);
}
PUMP_EXPORT KorvelCom_EnableApplicationResetRequest() {
    PUMP_FORWARD(EnableApplicationResetRequest);
}
PUMP_EXPORT KorvelCom_DisableApplicationResetRequest() {
    PUMP_FORWARD(DisableApplicationResetRequest);
}
PUMP_EXPORT KorvelCom_SetDeviceTimeout(std::uint32_t timeoutMs) {
    PUMP_FORWARD(SetDeviceTimeout, timeoutMs);
}
PUMP_EXPORT KorvelCom_GetDeviceTimeout() {
    PUMP_FORWARD(GetDeviceTimeout);
}

// Every one of the 24 names above: a missing or misspelt one fails the build here.
#define PUMP_CHECK_EXPORTED(name, result, params) \
    static_assert(sizeof(&KorvelCom_##name) > 0, #name);
KORVELCOM_ENTRY_POINTS(PUMP_CHECK_EXPORTED)
#undef PUMP_CHECK_EXPORTED
