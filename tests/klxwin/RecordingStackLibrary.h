// What the recording stack library (RecordingStackLibrary.cpp) keeps of KorvelCom_Init, read
// by tests through its export RecordedInit.
#pragma once

#include <cstdint>

#include "klxwin/KorvelComInterface.h"

struct TRecordedInit {
    int Calls = 0;
    std::uint32_t Kluid = 0;
    std::uint32_t InitFlag = 0;
    std::uint32_t Arg3 = 0;
    std::uint32_t Arg4 = 0;
    TKorvelComTransferCallbacks Transfer{};
    TKorvelComManagementCallbacks Management{};
};

using TRecordedInitFunction = const TRecordedInit* (*)();

// Versions whose three fields (bits 31-24, 23-16, 15-0) all differ, and differ between the two.
inline constexpr std::uint32_t kRecordedStackVersion = 0x01FE1234;    // 1.254.4660
inline constexpr std::uint32_t kRecordedLibraryVersion = 0x0C030005;  // 12.3.5
