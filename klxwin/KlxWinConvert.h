// Value texts, KLUID texts and device descriptions. Pure functions: no state, no failures.
#pragma once

#include <QString>
#include <QTime>
#include <cstdint>

#include "klxwin/KlxWinTypes.h"

// Form selector of the unsigned and byte-array formatters. A form a formatter does not list gives
// the empty text.
enum TTextForm : std::uint8_t { tfHexadecimal = 0, tfDecimal = 1, tfCharacters = 2 };

QString Int8ToText(std::int8_t value);
QString Int16ToText(std::int16_t value);
QString Int32ToText(std::int32_t value);
QString Int64ToText(std::int64_t value);

QString UInt8ToText(std::uint8_t value, std::uint8_t form);
QString UInt16ToText(std::uint16_t value, std::uint8_t form);
QString UInt32ToText(std::uint32_t value, std::uint8_t form);
QString UInt64ToText(std::uint64_t value, std::uint8_t form);

// "%.18f": the float's exact value rounded, halves away from zero, at its 18th significant digit
// (or at the 18th decimal when that comes first), zeros beyond, exactly 18 decimals, the current
// locale's decimal separator. Infinities and NaN give "INF", "-INF" and "NAN".
QString Real32ToText(float value);
QString Real64ToText(double value);

// The fixed-point rule above with another number of decimals ("%.0f", "%.1f"): rounded at the
// 18th significant digit or at the last decimal, whichever comes first, halves away from zero.
// A value that rounds to zero carries no minus sign.
QString FloatToFixedText(double value, int decimals);

// Bytes in their order: form 0 "%.2x" joined by blanks, form 1 "%.3d" joined by blanks, form 2
// one character per byte (its code is the byte's value).
QString BytesToText(const std::uint8_t* bytes, std::uint8_t length, std::uint8_t form);

template <std::size_t N>
QString BytesNToText(const TBytes<N>& bytes, std::uint8_t form) {
    return BytesToText(bytes.data(), static_cast<std::uint8_t>(N), form);
}
inline QString Byte2ToText(const Byte2& v, std::uint8_t form) {
    return BytesNToText(v, form);
}
inline QString Byte3ToText(const Byte3& v, std::uint8_t form) {
    return BytesNToText(v, form);
}
inline QString Byte4ToText(const Byte4& v, std::uint8_t form) {
    return BytesNToText(v, form);
}
inline QString Byte5ToText(const Byte5& v, std::uint8_t form) {
    return BytesNToText(v, form);
}
inline QString Byte6ToText(const Byte6& v, std::uint8_t form) {
    return BytesNToText(v, form);
}
inline QString Byte7ToText(const Byte7& v, std::uint8_t form) {
    return BytesNToText(v, form);
}
inline QString Byte8ToText(const Byte8& v, std::uint8_t form) {
    return BytesNToText(v, form);
}

// The decimal text of a value of any descriptor type, as the transfer log shows it.
inline QString ValueText(std::uint8_t v) {
    return UInt8ToText(v, tfDecimal);
}
inline QString ValueText(std::uint16_t v) {
    return UInt16ToText(v, tfDecimal);
}
inline QString ValueText(std::uint32_t v) {
    return UInt32ToText(v, tfDecimal);
}
inline QString ValueText(std::uint64_t v) {
    return UInt64ToText(v, tfDecimal);
}
inline QString ValueText(std::int8_t v) {
    return Int8ToText(v);
}
inline QString ValueText(std::int16_t v) {
    return Int16ToText(v);
}
inline QString ValueText(std::int32_t v) {
    return Int32ToText(v);
}
inline QString ValueText(std::int64_t v) {
    return Int64ToText(v);
}
inline QString ValueText(float v) {
    return Real32ToText(v);
}
inline QString ValueText(double v) {
    return Real64ToText(v);
}
template <std::size_t N>
QString ValueText(const TBytes<N>& v) {
    return BytesNToText(v, tfDecimal);
}

// "%.3d-%.3d-%d": class, model, serial. 200-001-7.
QString KluidToText(TKluid kluid);

// Family, variant and serial number: "QS 540, 10 t / 20000 lb, serial no. 1234".
QString DeviceDescription(TKluid kluid);

// "hh:nn:ss.zzz": 24-hour local time, the locale's time separator, milliseconds after a full stop.
QString TimeStampText(const QTime& time = QTime::currentTime());
