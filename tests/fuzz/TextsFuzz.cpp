// The value texts and result texts fed arbitrary values, under a full-stop and a comma locale.
// Properties: every text reads back as the value it was made from (in its form and width),
// byte texts have the length their form gives, float texts carry exactly their decimals, and
// no text spans two lines.
#include <fuzzer/FuzzedDataProvider.h>

#include <QLocale>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "klxwin/KlxWinConvert.h"
#include "klxwin/ResultCodes.h"

namespace {

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

template <class T>
T ReadInteger(const QString& text, int base) {
    const QByteArray plain = text.toLatin1();
    T value{};
    const auto [end, error] =
        std::from_chars(plain.data(), plain.data() + plain.size(), value, base);
    Check(error == std::errc() && end == plain.data() + plain.size(), "an integer text");
    return value;
}

template <class T>
void CheckSigned(T v, QString (*toText)(T)) {
    Check(ReadInteger<T>(toText(v), 10) == v, "signed text reads back");
}

template <class T>
void CheckUnsigned(T v, QString (*toText)(T, std::uint8_t), std::uint8_t form) {
    const QString text = toText(v, form);
    if (form == tfDecimal) {
        Check(ReadInteger<T>(text, 10) == v, "decimal text reads back");
    } else if (form == tfHexadecimal) {
        Check(text.size() >= qsizetype(2 * sizeof(T)) && text == text.toUpper(), "hex width, case");
        Check(ReadInteger<T>(text, 16) == v, "hex text reads back");
    } else {
        Check(text.isEmpty(), "no text in a form the formatter does not have");
    }
}

// A float text: exactly `decimals` digits after the locale's separator, and the value it shows
// within its rounding (18 significant digits, or the last decimal).
void CheckFixed(double v, const QString& text, int decimals, const QLocale& locale) {
    if (std::isnan(v)) return Check(text == QStringLiteral("NAN"), "NAN");
    if (std::isinf(v)) return Check(text == (v > 0 ? "INF" : "-INF"), "INF");
    QByteArray plain = text.toLatin1();
    const auto separator = plain.indexOf(locale.decimalPoint().toLatin1());
    if (decimals == 0) {
        Check(separator < 0, "no separator without decimals");
    } else {
        Check(separator > 0 && plain.size() - separator - 1 == decimals, "decimals written");
        plain[separator] = '.';
    }
    double back = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), back);
    Check(error == std::errc() && end == plain.data() + plain.size(), "a fixed-point text");
    Check(std::fabs(back - v) <= 0.5 * std::pow(10.0, -decimals) + std::fabs(v) * 3e-16,
          "fixed-point text shows the value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const QLocale locale = in.ConsumeBool() ? QLocale(QLocale::German, QLocale::Germany)
                                            : QLocale(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(locale);
    const auto form = in.ConsumeIntegral<std::uint8_t>() % 4;  // 3: a form nobody has

    const auto code = in.ConsumeIntegral<std::uint32_t>();
    const QString result = ResultCodeText(code);
    Check(!result.isEmpty() && !result.contains(u'\n') && !result.contains(u'\r'), "result text");
    if (result.startsWith(QStringLiteral("Undocumented error (")))
        Check(result ==
                  QStringLiteral("Undocumented error (%1)").arg(static_cast<std::int32_t>(code)),
              "undocumented code as a signed number");

    CheckSigned(in.ConsumeIntegral<std::int8_t>(), Int8ToText);
    CheckSigned(in.ConsumeIntegral<std::int16_t>(), Int16ToText);
    CheckSigned(in.ConsumeIntegral<std::int32_t>(), Int32ToText);
    CheckSigned(in.ConsumeIntegral<std::int64_t>(), Int64ToText);
    CheckUnsigned(in.ConsumeIntegral<std::uint8_t>(), UInt8ToText, form);
    CheckUnsigned(in.ConsumeIntegral<std::uint16_t>(), UInt16ToText, form);
    CheckUnsigned(in.ConsumeIntegral<std::uint32_t>(), UInt32ToText, form);
    CheckUnsigned(in.ConsumeIntegral<std::uint64_t>(), UInt64ToText, form);

    // Floats from their raw bits, so that NaNs, infinities and subnormals come too.
    const auto bits32 = in.ConsumeIntegral<std::uint32_t>();
    const auto bits64 = in.ConsumeIntegral<std::uint64_t>();
    float f;
    double d;
    std::memcpy(&f, &bits32, sizeof f);
    std::memcpy(&d, &bits64, sizeof d);
    CheckFixed(f, Real32ToText(f), 18, locale);
    CheckFixed(d, Real64ToText(d), 18, locale);
    const int decimals = in.ConsumeIntegralInRange(0, 2);
    if (std::isfinite(d)) {
        const QString fixed = FloatToFixedText(d, decimals);
        CheckFixed(d, fixed, decimals, locale);
        if (fixed.startsWith(u'-'))
            Check(fixed.contains(QRegularExpression(QStringLiteral("[1-9]"))), "no minus on zero");
    }

    const auto kluid = in.ConsumeIntegral<std::uint32_t>();
    const QString kluidText = KluidToText(kluid);
    const QStringList parts = kluidText.split(u'-');
    Check(parts.size() == 3 && parts[0].size() >= 3 && parts[1].size() >= 3, "KLUID text form");
    Check((ReadInteger<std::uint32_t>(parts[0], 10) << 24 |
           ReadInteger<std::uint32_t>(parts[1], 10) << 16 |
           ReadInteger<std::uint32_t>(parts[2], 10)) == kluid,
          "KLUID text reads back");
    const QString description = DeviceDescription(kluid);
    Check(!description.isEmpty() && !description.contains(u'\n'), "device description");

    // A run of bytes in a buffer of exactly its length.
    const auto length = in.ConsumeIntegral<std::uint8_t>();
    const auto bytes = in.ConsumeBytes<std::uint8_t>(length);
    auto buffer = std::make_unique<std::uint8_t[]>(bytes.size());
    if (!bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
    const auto n = static_cast<std::uint8_t>(bytes.size());
    const QString text = BytesToText(buffer.get(), n, form);
    const qsizetype expected[] = {n ? 3 * n - 1 : 0, n ? 4 * n - 1 : 0, n, 0};
    Check(text.size() == expected[form], "byte text length for its form");
    for (std::uint8_t i = 0; i < n && form < 2; ++i) {
        const QString item = text.mid(i * (form == 0 ? 3 : 4), form == 0 ? 2 : 3);
        Check(ReadInteger<std::uint8_t>(item, form == 0 ? 16 : 10) == buffer[i], "byte reads back");
    }
    for (std::uint8_t i = 0; i < n && form == 2; ++i)
        Check(text[i].unicode() == buffer[i], "byte as its character");
    return 0;
}
