// The display's own software identification: name, version and a checksum over its library file.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace legalqs540 {

struct Identification {
    QString name;
    QString version;
    QString file;  // the library file as the loader found it; empty if unknown
    std::optional<std::uint32_t> crc32;  // over the file's bytes; empty if it could not be read
};

// Computed on the first call and kept: the file a running display was loaded from is the one it
// identifies, even if it is replaced on disk later.
const Identification& OwnIdentification();

// CRC-32 (IEEE 802.3, reflected, as zip and PNG use it).
std::uint32_t Crc32(QByteArrayView bytes);

}  // namespace legalqs540
