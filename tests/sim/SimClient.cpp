#include "SimClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace simtest {

SimClient* SimClient::Current = nullptr;

namespace {

std::string Hex(const std::uint8_t* Dat, std::size_t Len) {
    std::string S;
    char Buf[4];
    for (std::size_t I = 0; I < Len && I < 8; ++I) {
        std::snprintf(Buf, sizeof Buf, "%02x", Dat[I]);
        S += Buf;
    }
    return S;
}

std::string Describe(const char* What, const TConfirmationRecord& R) {
    char Buf[128];
    std::snprintf(Buf, sizeof Buf, "%s %08x %u/%u len=%u result=%u ", What, R.Kluid, R.Index,
                  R.Subindex, R.Len, R.Result);
    return Buf + Hex(R.Dat, R.Len);
}

std::string Describe(const char* What, const TIndicationRecord& R) {
    char Buf[128];
    std::snprintf(Buf, sizeof Buf, "%s %08x %u/%u len=%u confirmed=%u ", What, R.Kluid, R.Index,
                  R.Subindex, R.Len, R.Confirmed);
    return Buf + Hex(R.Dat, R.Len);
}

// Counts the nesting of callbacks while one runs.
struct InCallback {
    InCallback() {
        auto* C = SimClient::Current;
        if (++C->Depth > C->MaxDepth) C->MaxDepth = C->Depth;
    }
    ~InCallback() { --SimClient::Current->Depth; }
};

std::vector<std::uint32_t> FetchList() {
    std::vector<std::uint32_t> List(KorvelCom_GetNumberOfConnectedDevices());
    EXPECT_EQ(KorvelCom_GetConnectedDevices(List.data(), static_cast<std::uint32_t>(List.size())),
              0u);
    return List;
}

std::string ListText(const std::vector<std::uint32_t>& List) {
    std::string S = "[";
    char Buf[16];
    for (auto K : List) {
        std::snprintf(Buf, sizeof Buf, "%s%08x", S.size() > 1 ? " " : "", K);
        S += Buf;
    }
    return S + "]";
}

std::uint32_t KORVELCOM_CALL CbWriteIndication(const TIndicationRecord* R) {
    InCallback Guard;
    auto* C = SimClient::Current;
    C->Note(Describe("WriteIndication", *R));
    C->WriteIndications.push_back(*R);
    return C->OnWriteIndication ? C->OnWriteIndication(*R) : 0;
}
void KORVELCOM_CALL CbWriteConfirmation(const TConfirmationRecord* R) {
    InCallback Guard;
    SimClient::Current->Note(Describe("WriteConfirmation", *R));
    SimClient::Current->WriteConfirmations.push_back(*R);
}
std::uint32_t KORVELCOM_CALL CbSendIndication(const TIndicationRecord* R) {
    InCallback Guard;
    auto* C = SimClient::Current;
    C->Note(Describe("SendIndication", *R));
    C->SendIndications.push_back(*R);
    return C->OnSendIndication ? C->OnSendIndication(*R) : 0;
}
void KORVELCOM_CALL CbSendConfirmation(const TConfirmationRecord* R) {
    InCallback Guard;
    SimClient::Current->Note(Describe("SendConfirmation", *R));
    SimClient::Current->SendConfirmations.push_back(*R);
}
std::uint32_t KORVELCOM_CALL CbReadIndication(const TReadIndicationRecord* R) {
    InCallback Guard;
    auto* C = SimClient::Current;
    char Buf[96];
    std::snprintf(Buf, sizeof Buf, "ReadIndication %08x %u/%u", R->Kluid, R->Index, R->Subindex);
    C->Note(Buf);
    C->ReadIndications.push_back(*R);
    return C->OnReadIndication ? C->OnReadIndication(*R) : 0;
}
void KORVELCOM_CALL CbReadConfirmation(const TConfirmationRecord* R) {
    InCallback Guard;
    auto* C = SimClient::Current;
    C->Note(Describe("ReadConfirmation", *R));
    C->ReadConfirmations.push_back(*R);
    if (C->OnReadConfirmation) C->OnReadConfirmation(*R);
}

void KORVELCOM_CALL CbConnected(std::uint32_t Kluid) {
    InCallback Guard;
    auto* C = SimClient::Current;
    const auto List = FetchList();
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "DeviceConnected %08x ", Kluid);
    C->Note(Buf + ListText(List));
    C->Connected.push_back(Kluid);
    C->ListsSeen.push_back(List);
    if (C->OnConnected) C->OnConnected(Kluid);
}
void KORVELCOM_CALL CbDisconnected(std::uint32_t Kluid) {
    InCallback Guard;
    auto* C = SimClient::Current;
    const auto List = FetchList();
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "DeviceDisconnected %08x ", Kluid);
    C->Note(Buf + ListText(List));
    C->Disconnected.push_back(Kluid);
    C->ListsSeen.push_back(List);
}
void KORVELCOM_CALL CbManagementRx() {
    InCallback Guard;
    SimClient::Current->Note("ManagementRx");
    ++SimClient::Current->ManagementRx;
}
void KORVELCOM_CALL CbManagementTx() {
    InCallback Guard;
    SimClient::Current->Note("ManagementTx");
    ++SimClient::Current->ManagementTx;
}
void KORVELCOM_CALL CbTransferRx() {
    InCallback Guard;
    SimClient::Current->Note("TransferRx");
    ++SimClient::Current->TransferRx;
}
void KORVELCOM_CALL CbTransferTx() {
    InCallback Guard;
    SimClient::Current->Note("TransferTx");
    ++SimClient::Current->TransferTx;
}
void KORVELCOM_CALL CbStackError(std::uint32_t Code) {
    InCallback Guard;
    SimClient::Current->Note("StackError " + std::to_string(Code));
    SimClient::Current->StackErrors.push_back(Code);
}

}  // namespace

SimClient::SimClient() {
    Current = this;
}
SimClient::~SimClient() {
    Current = nullptr;
}

void SimClient::Note(const std::string& What) {
    Log.push_back("t=" + std::to_string(KorvelSim_Now()) + " " + What);
}

std::uint32_t SimClient::Start() {
    // Filled on the stack and gone after the call, as the program does: the library must copy.
    TKorvelComTransferCallbacks Transfer{CbWriteIndication, CbWriteConfirmation,
                                         CbSendIndication,  CbSendConfirmation,
                                         CbReadIndication,  CbReadConfirmation};
    TKorvelComManagementCallbacks Management{CbConnected,    CbDisconnected, CbManagementRx,
                                             CbManagementTx, CbTransferRx,   CbTransferTx,
                                             CbStackError};
    const auto Result = KorvelCom_Init(OwnKluid, 1, 250, 1, &Transfer, &Management);
    std::memset(&Transfer, 0, sizeof Transfer);
    std::memset(&Management, 0, sizeof Management);
    return Result;
}

void SimTest::SetUp() {
    unsetenv("KORVELCOM_SCENARIO");
    KorvelSim_Reset();
}

void SimTest::TearDown() {
    KorvelSim_Reset();
}

void SimTest::Start(const std::string& Scenario) {
    ASSERT_EQ(KorvelSim_LoadScenario(Scenario.c_str()), 0u) << KorvelSim_LastScenarioError();
    ASSERT_EQ(Client.Start(), 0u);
}

TReadRequestRecord ReadRecord(std::uint32_t Kluid, std::uint8_t Index, std::uint32_t Subindex,
                              std::uint32_t TimeoutMs) {
    TReadRequestRecord R{};
    R.Kluid = Kluid;
    R.Index = Index;
    R.Subindex = Subindex;
    R.Timeout = TimeoutMs;
    R.Confirmed = 1;
    return R;
}

TWriteRequestRecord WriteRecord(std::uint32_t Kluid, std::uint8_t Index, std::uint32_t Subindex,
                                std::initializer_list<std::uint8_t> Bytes, bool Confirmed,
                                std::uint32_t TimeoutMs) {
    TWriteRequestRecord R{};
    R.Kluid = Kluid;
    R.Index = Index;
    R.Subindex = Subindex;
    std::size_t I = 0;
    for (auto B : Bytes)
        if (I < sizeof R.Dat) R.Dat[I++] = B;
    R.Len = static_cast<std::uint8_t>(Bytes.size());
    R.Timeout = Confirmed ? TimeoutMs : 0;
    R.Confirmed = Confirmed ? 1 : 0;
    return R;
}

std::uint32_t Read(std::uint32_t Kluid, std::uint8_t Index, std::uint32_t Subindex,
                   std::uint32_t TimeoutMs) {
    const auto R = ReadRecord(Kluid, Index, Subindex, TimeoutMs);
    return KorvelCom_ReadRequest(&R);
}

std::uint32_t Write(std::uint32_t Kluid, std::uint8_t Index, std::uint32_t Subindex,
                    std::initializer_list<std::uint8_t> Bytes, bool Confirmed,
                    std::uint32_t TimeoutMs) {
    const auto R = WriteRecord(Kluid, Index, Subindex, Bytes, Confirmed, TimeoutMs);
    return KorvelCom_WriteRequest(&R);
}

std::vector<std::uint8_t> Bytes(const std::uint8_t* Dat, std::size_t Len) {
    return {Dat, Dat + Len};
}

std::vector<TKorvelSimRecord> Records() {
    std::vector<TKorvelSimRecord> All(KorvelSim_GetRecordCount());
    for (std::uint32_t I = 0; I < All.size(); ++I) EXPECT_EQ(KorvelSim_GetRecord(I, &All[I]), 0u);
    return All;
}

}  // namespace simtest
