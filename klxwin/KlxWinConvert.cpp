#include "klxwin/KlxWinConvert.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>

namespace {

template <class T>
QString UnsignedToText(T value, std::uint8_t form) {
    switch (form) {
        case tfHexadecimal:
            return QString::number(value, 16).toUpper().rightJustified(2 * sizeof(T), u'0');
        case tfDecimal:
            return QString::number(value);
        default:
            return {};
    }
}

// The exact decimal digits of a finite, non-zero magnitude: digits without leading or trailing
// zeros, and the power of ten of the first digit.
struct TExactDecimal {
    std::string Digits;
    int Exponent = 0;
};

TExactDecimal ExactDecimal(double magnitude) {
    // A double has at most 767 significant decimal digits; asking for more makes to_chars
    // print the exact value.
    constexpr int kAllDigits = 780;
    std::array<char, kAllDigits + 16> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::scientific, kAllDigits);
    const std::string text(buffer.data(), result.ptr);
    const auto e = text.find('e');
    TExactDecimal exact;
    exact.Exponent = std::stoi(text.substr(e + 1));
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') exact.Digits += text[i];
    exact.Digits.erase(exact.Digits.find_last_not_of('0') + 1);
    return exact;
}

// Rounds half away from zero, keeping only places >= 10^lowestPlace.
void RoundAt(TExactDecimal& d, int lowestPlace) {
    const int keep = d.Exponent - lowestPlace + 1;
    if (keep >= static_cast<int>(d.Digits.size())) return;
    if (keep < 0) {  // even the first digit lies below the last kept place
        d.Digits.clear();
        return;
    }
    const bool up = d.Digits[static_cast<std::size_t>(keep)] >= '5';
    d.Digits.resize(static_cast<std::size_t>(keep));
    if (!up) return;
    int i = keep - 1;
    while (i >= 0 && d.Digits[static_cast<std::size_t>(i)] == '9')
        d.Digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
        ++d.Digits[static_cast<std::size_t>(i)];
    } else {  // 99.9 -> 100: one more digit in front
        d.Digits.insert(d.Digits.begin(), '1');
        ++d.Exponent;
    }
}

}  // namespace

QString Int8ToText(std::int8_t value) {
    return QString::number(value);
}
QString Int16ToText(std::int16_t value) {
    return QString::number(value);
}
QString Int32ToText(std::int32_t value) {
    return QString::number(value);
}
QString Int64ToText(std::int64_t value) {
    return QString::number(value);
}

QString UInt8ToText(std::uint8_t value, std::uint8_t form) {
    return UnsignedToText(value, form);
}
QString UInt16ToText(std::uint16_t value, std::uint8_t form) {
    return UnsignedToText(value, form);
}
QString UInt32ToText(std::uint32_t value, std::uint8_t form) {
    return UnsignedToText(value, form);
}
QString UInt64ToText(std::uint64_t value, std::uint8_t form) {
    return UnsignedToText(value, form);
}

QString FloatToFixedText(double value, int decimals) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    constexpr int kSignificantDigits = 18;
    TExactDecimal d;
    if (value != 0) {
        d = ExactDecimal(std::fabs(value));
        RoundAt(d, std::max(d.Exponent - (kSignificantDigits - 1), -decimals));
    }
    const auto digitAt = [&d](int place) {
        const int i = d.Exponent - place;
        return i >= 0 && i < static_cast<int>(d.Digits.size()) ? QChar(d.Digits[i]) : QChar(u'0');
    };

    QString text;
    if (value < 0 && !d.Digits.empty()) text += u'-';
    if (d.Digits.empty() || d.Exponent < 0) {
        text += u'0';
    } else {
        for (int place = d.Exponent; place >= 0; --place) text += digitAt(place);
    }
    if (decimals > 0) {
        text += QLocale().decimalPoint();
        for (int place = -1; place >= -decimals; --place) text += digitAt(place);
    }
    return text;
}

QString Real32ToText(float value) {
    return FloatToFixedText(value, 18);
}
QString Real64ToText(double value) {
    return FloatToFixedText(value, 18);
}

QString BytesToText(const std::uint8_t* bytes, std::uint8_t length, std::uint8_t form) {
    QString text;
    for (std::uint8_t i = 0; i < length; ++i) {
        switch (form) {
            case tfHexadecimal:
                if (i > 0) text += u' ';
                text += QString::number(bytes[i], 16).toUpper().rightJustified(2, u'0');
                break;
            case tfDecimal:
                if (i > 0) text += u' ';
                text += QString::number(bytes[i]).rightJustified(3, u'0');
                break;
            case tfCharacters:
                text += QChar(static_cast<char16_t>(bytes[i]));
                break;
            default:
                return {};
        }
    }
    return text;
}

QString KluidToText(TKluid kluid) {
    return QStringLiteral("%1-%2-%3")
        .arg(KluidClass(kluid), 3, 10, QChar(u'0'))
        .arg(KluidModel(kluid), 3, 10, QChar(u'0'))
        .arg(KluidSerial(kluid));
}

namespace {

struct TModelText {
    std::uint8_t Model;
    const char16_t* Variant;
};

struct TClassText {
    std::uint8_t DeviceClass;
    const char16_t* Family;
    std::initializer_list<TModelText> Models;
};

// Texts for other products of the maker stay neutral: they name the kind of product only.
const TClassText DeviceClasses[] = {
    {1,
     u"pc software",
     {{1, u", development"},
      {10, u", operating equipment"},
      {20, u", service tool, software no. 20"},
      {30, u", production tool, software no. 30"}}},
    {80, u"remote display", {{1, u", standard"}, {2, u", for strip sensor interface"}}},
    {100,
     u"pc interface",
     {{1, u", USB to CAN, article no. 100-01"},
      {2, u", USB to CAN with XBee radio, article no. 100-02"},
      {3, u", USB to XBee radio"}}},
    {101, u"network interface", {{1, u", CAN-XBee"}, {2, u", Xbee-CAN (with DC 12 V)"}}},
    {102,
     u"device interface",
     {{1, u", CAN, display of maker A, article no. 102-01"},
      {2, u", CAN with XBee radio, display of maker A, article no. 102-02"},
      {3, u", XBee radio, display of maker A"},
      {5, u", CAN, display of maker B"},
      {6, u", CAN with XBee radio, display of maker B"},
      {7, u", XBee radio, display of maker B"}}},
    {180, u"strip sensor interface", {{1, u", dual analog output"}}},
    {200,
     u"QS 540",
     {{1, u", 2 t / 5000 lb"},
      {2, u", 3 t / 7500 lb"},
      {3, u", 10 t / 20000 lb"},
      {4, u", 15 t / 30000 lb"}}},
    {201, u"weighing terminal", {{1, u", standard"}}},
};

}  // namespace

QString DeviceDescription(TKluid kluid) {
    for (const auto& c : DeviceClasses) {
        if (c.DeviceClass != KluidClass(kluid)) continue;
        QString text = QString::fromUtf16(c.Family);
        const char16_t* variant = u", unknown model";
        for (const auto& m : c.Models)
            if (m.Model == KluidModel(kluid)) variant = m.Variant;
        text += QString::fromUtf16(variant);
        return text + QStringLiteral(", serial no. %1").arg(KluidSerial(kluid));
    }
    return QStringLiteral("unknown class");
}

namespace {

// The first character that follows the hours in the locale's short time format, ':' when the
// format has no hours or nothing after them.
QChar TimeSeparator(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const auto isHour = [](QChar c) { return c == u'h' || c == u'H'; };
    const auto hours = std::find_if(format.begin(), format.end(), isHour);
    const auto after = std::find_if_not(hours, format.end(), isHour);
    return after != format.end() ? *after : QChar(u':');
}

}  // namespace

QString TimeStampText(const QTime& time) {
    // Every log line is stamped, so the format is analysed once per default locale, not per line.
    thread_local QLocale analysed = QLocale::c();
    thread_local QChar separator = TimeSeparator(analysed);
    if (const QLocale locale; locale != analysed) {
        separator = TimeSeparator(locale);
        analysed = locale;
    }
    const auto digit = [](int n) { return QChar(char16_t(u'0' + n % 10)); };
    const QChar text[] = {digit(time.hour() / 10),   digit(time.hour()),      separator,
                          digit(time.minute() / 10), digit(time.minute()),    separator,
                          digit(time.second() / 10), digit(time.second()),    u'.',
                          digit(time.msec() / 100),  digit(time.msec() / 10), digit(time.msec())};
    return QString(text, std::size(text));
}
