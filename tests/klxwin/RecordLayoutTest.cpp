// The stack reads and writes these records as raw bytes: check their byte images, not only the
// offsets the header asserts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "klxwin/KorvelComInterface.h"

namespace {

template <class R>
std::vector<std::uint8_t> BytesOf(const R& record) {
    std::vector<std::uint8_t> bytes(sizeof(R));
    std::memcpy(bytes.data(), &record, sizeof(R));
    return bytes;
}

TEST(RecordLayout, ReadRequestImage) {
    TReadRequestRecord r{};
    r.Kluid = 0xC8010007;
    r.Index = 41;
    r.Subindex = 0x01020304;
    r.Timeout = 2000;
    r.Confirmed = 1;
    const std::vector<std::uint8_t> expected = {
        0x07, 0x00, 0x01, 0xC8, 0,    41,   0, 0, 0x04, 0x03,
        0x02, 0x01, 0xD0, 0x07, 0x00, 0x00, 1, 0, 0,    0,
    };
    EXPECT_EQ(BytesOf(r), expected);
}

TEST(RecordLayout, WriteRequestImage) {
    TWriteRequestRecord r{};
    r.Kluid = 0xC8010007;
    r.Index = 22;
    r.Subindex = 1;
    r.Dat[0] = 0x78, r.Dat[1] = 0x56, r.Dat[2] = 0x34, r.Dat[3] = 0x12;
    r.Len = 4;
    r.Timeout = 500;
    r.Confirmed = 1;
    const std::vector<std::uint8_t> expected = {
        0x07, 0x00, 0x01, 0xC8, 0, 22, 0, 0, 1,    0, 0, 0, 0x78, 0x56, 0x34, 0x12,
        0,    0,    0,    0,    4, 0,  0, 0, 0xF4, 1, 0, 0, 1,    0,    0,    0,
    };
    EXPECT_EQ(BytesOf(r), expected);
}

TEST(RecordLayout, IndicationAndConfirmationImages) {
    std::vector<std::uint8_t> bytes = {
        1, 0, 0, 0, 0x07, 0x00, 0x01, 0xC8, 41, 0, 0, 0, 8, 0,
        0, 0, 1, 2, 3,    4,    5,    6,    7,  0, 7, 0, 0, 0,
    };
    TIndicationRecord indication;
    ASSERT_EQ(bytes.size(), sizeof indication);
    std::memcpy(&indication, bytes.data(), sizeof indication);
    EXPECT_EQ(indication.Confirmed, 1u);
    EXPECT_EQ(indication.Kluid, 0xC8010007u);
    EXPECT_EQ(indication.Index, 41);
    EXPECT_EQ(indication.Subindex, 8u);
    EXPECT_EQ(indication.Dat[6], 7);
    EXPECT_EQ(indication.Len, 7);

    bytes = {0x07, 0x00, 0x01, 0xC8, 21, 0, 0, 0, 0, 0, 0,  0, 0x10, 0x27,
             0,    0,    0,    0,    0,  0, 4, 0, 0, 0, 20, 0, 0,    0};
    TConfirmationRecord confirmation;
    ASSERT_EQ(bytes.size(), sizeof confirmation);
    std::memcpy(&confirmation, bytes.data(), sizeof confirmation);
    EXPECT_EQ(confirmation.Kluid, 0xC8010007u);
    EXPECT_EQ(confirmation.Index, 21);
    EXPECT_EQ(confirmation.Dat[0], 0x10);
    EXPECT_EQ(confirmation.Dat[1], 0x27);
    EXPECT_EQ(confirmation.Len, 4);
    EXPECT_EQ(confirmation.Result, 20u);

    TReadIndicationRecord readIndication;
    bytes = {0x07, 0x00, 0x01, 0xC8, 22, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(bytes.size(), sizeof readIndication);
    std::memcpy(&readIndication, bytes.data(), sizeof readIndication);
    EXPECT_EQ(readIndication.Index, 22);
    EXPECT_EQ(readIndication.Subindex, 4294967295u);
}

TEST(RecordLayout, ResponseImages) {
    TResponseRecord response{};
    response.Kluid = 0xC8010007;
    response.Index = 41;
    response.Subindex = 8;
    response.Result = 311;
    const std::vector<std::uint8_t> expected = {0x07, 0x00, 0x01, 0xC8, 41,   0, 0, 0,
                                                8,    0,    0,    0,    0x37, 1, 0, 0};
    EXPECT_EQ(BytesOf(response), expected);

    TReadResponseRecord readResponse{};
    readResponse.Kluid = 0xC8010007;
    readResponse.Index = 9;
    readResponse.Subindex = 2;
    readResponse.Result = 307;
    const std::vector<std::uint8_t> expectedRead = {
        0x07, 0x00, 0x01, 0xC8, 9, 0, 0, 0, 2, 0, 0,    0, 0, 0,
        0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0x33, 1, 0, 0,
    };
    EXPECT_EQ(BytesOf(readResponse), expectedRead);
}

TEST(RecordLayout, CallbackTablesKeepTheirSlotOrder) {
    EXPECT_EQ(offsetof(TKorvelComTransferCallbacks, WriteIndication), 0 * sizeof(void*));
    EXPECT_EQ(offsetof(TKorvelComTransferCallbacks, WriteConfirmation), 1 * sizeof(void*));
    EXPECT_EQ(offsetof(TKorvelComTransferCallbacks, SendIndication), 2 * sizeof(void*));
    EXPECT_EQ(offsetof(TKorvelComTransferCallbacks, SendConfirmation), 3 * sizeof(void*));
    EXPECT_EQ(offsetof(TKorvelComTransferCallbacks, ReadIndication), 4 * sizeof(void*));
    EXPECT_EQ(offsetof(TKorvelComTransferCallbacks, ReadConfirmation), 5 * sizeof(void*));
    EXPECT_EQ(offsetof(TKorvelComManagementCallbacks, DeviceConnected), 0 * sizeof(void*));
    EXPECT_EQ(offsetof(TKorvelComManagementCallbacks, DeviceDisconnected), 1 * sizeof(void*));
    EXPECT_EQ(offsetof(TKorvelComManagementCallbacks, ManagementRx), 2 * sizeof(void*));
    EXPECT_EQ(offsetof(TKorvelComManagementCallbacks, ManagementTx), 3 * sizeof(void*));
    EXPECT_EQ(offsetof(TKorvelComManagementCallbacks, TransferRx), 4 * sizeof(void*));
    EXPECT_EQ(offsetof(TKorvelComManagementCallbacks, TransferTx), 5 * sizeof(void*));
    EXPECT_EQ(offsetof(TKorvelComManagementCallbacks, StackError), 6 * sizeof(void*));
}

TEST(RecordLayout, EntryPointNamesAreTheStacksOwn) {
    const std::vector<std::string> names(std::begin(KorvelComEntryPointNames),
                                         std::end(KorvelComEntryPointNames));
    for (const char* expected : {"KorvelCom_Init",
                                 "KorvelCom_DeInit",
                                 "KorvelCom_Runner",
                                 "KorvelCom_GetStackVersion",
                                 "KorvelCom_GetVersion",
                                 "KorvelCom_GetNumberOfConnectedDevices",
                                 "KorvelCom_GetConnectedDevices",
                                 "KorvelCom_ReadRequest",
                                 "KorvelCom_WriteRequest",
                                 "KorvelCom_SendRequest",
                                 "KorvelCom_ReadResponse",
                                 "KorvelCom_WriteResponse",
                                 "KorvelCom_SendResponse",
                                 "KorvelCom_GetMyId",
                                 "KorvelCom_GetMyKluid",
                                 "KorvelCom_SetGroup",
                                 "KorvelCom_GetGroup",
                                 "KorvelCom_EnterSilentState",
                                 "KorvelCom_ExitSilentState",
                                 "KorvelCom_IsInSilentState",
                                 "KorvelCom_EnableApplicationResetRequest",
                                 "KorvelCom_DisableApplicationResetRequest",
                                 "KorvelCom_SetDeviceTimeout",
                                 "KorvelCom_GetDeviceTimeout"})
        EXPECT_EQ(std::count(names.begin(), names.end(), expected), 1) << expected;
}

}  // namespace
