// Types shared by every unit of the stack client library.
#pragma once

#include <QList>
#include <array>
#include <cstdint>
#include <vector>

// A result code: 0 = success. Below 300 from the stack library, 301 and above from this library.
using TResultCode = std::uint32_t;

// KLX unique id: bits 31-24 device class, bits 23-16 model, bits 15-0 serial number.
using TKluid = std::uint32_t;

constexpr std::uint8_t KluidClass(TKluid kluid) {
    return static_cast<std::uint8_t>(kluid >> 24);
}
constexpr std::uint8_t KluidModel(TKluid kluid) {
    return static_cast<std::uint8_t>(kluid >> 16);
}
constexpr std::uint16_t KluidSerial(TKluid kluid) {
    return static_cast<std::uint16_t>(kluid);
}
constexpr TKluid MakeKluid(std::uint8_t deviceClass, std::uint8_t model, std::uint16_t serial) {
    return (TKluid{deviceClass} << 24) | (TKluid{model} << 16) | serial;
}

// Access mode of a descriptor; stored for its owner's information only.
enum TAccess : std::uint8_t { acRO, acWO, acSO, acRW, acRS, acWS, acRWS };

// Byte-array values, bytes in the order in which they travel.
template <std::size_t N>
using TBytes = std::array<std::uint8_t, N>;
using Byte2 = TBytes<2>;
using Byte3 = TBytes<3>;
using Byte4 = TBytes<4>;
using Byte5 = TBytes<5>;
using Byte6 = TBytes<6>;
using Byte7 = TBytes<7>;
using Byte8 = TBytes<8>;

// The value bytes of one transfer.
using TKlxData = std::array<std::uint8_t, 8>;

// KLUIDs of the devices in the network, in the stack's order. Implicitly shared, so that each
// copy of the status record for a notification costs no copy of the list.
using TDevices = QList<TKluid>;

// The whole value of a block parameter.
using TBlockData = std::vector<std::uint8_t>;
