#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>

#include "klxwin/KlxWinConvert.h"

namespace {

TEST(IntegerText, SignedValuesInDecimalWithoutPadding) {
    EXPECT_EQ(Int8ToText(-5), "-5");
    EXPECT_EQ(Int8ToText(-128), "-128");
    EXPECT_EQ(Int16ToText(-32768), "-32768");
    EXPECT_EQ(Int32ToText(2147483647), "2147483647");
    EXPECT_EQ(Int64ToText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(IntegerText, UnsignedValuesInBothForms) {
    struct TCase {
        QString Text;
        const char* Expected;
    };
    const TCase cases[] = {
        {UInt8ToText(0, tfHexadecimal), "00"},
        {UInt8ToText(0, tfDecimal), "0"},
        {UInt8ToText(10, tfHexadecimal), "0A"},
        {UInt8ToText(255, tfHexadecimal), "FF"},
        {UInt16ToText(0xBEEF, tfHexadecimal), "BEEF"},
        {UInt16ToText(0x1F, tfHexadecimal), "001F"},
        {UInt16ToText(65535, tfDecimal), "65535"},
        {UInt32ToText(4294967295u, tfDecimal), "4294967295"},
        {UInt32ToText(4294967295u, tfHexadecimal), "FFFFFFFF"},
        {UInt32ToText(0xAB, tfHexadecimal), "000000AB"},
        {UInt64ToText(18446744073709551615ull, tfDecimal), "18446744073709551615"},
        {UInt64ToText(0x1234ABCDull, tfHexadecimal), "000000001234ABCD"},
        // A form that the unsigned formatters do not list.
        {UInt8ToText(7, tfCharacters), ""},
        {UInt32ToText(7, 9), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.Text, QString::fromLatin1(c.Expected));
}

TEST(ByteText, EachFormJoinsTheBytesInOrder) {
    const std::uint8_t bytes[] = {0x0A, 0xFF, 0x10};
    EXPECT_EQ(BytesToText(bytes, 3, tfHexadecimal), "0A FF 10");
    EXPECT_EQ(BytesToText(bytes, 3, tfDecimal), "010 255 016");
    const std::uint8_t seven = 7;
    EXPECT_EQ(BytesToText(&seven, 1, tfDecimal), "007");
    for (std::uint8_t form : {tfHexadecimal, tfDecimal, tfCharacters})
        EXPECT_EQ(BytesToText(bytes, 0, form), "");
    EXPECT_EQ(BytesToText(bytes, 3, 3), "");

    const QString chars = Byte2ToText(Byte2{0x00, 0x41}, tfCharacters);
    ASSERT_EQ(chars.size(), 2);
    EXPECT_EQ(chars[0], QChar(0));
    EXPECT_EQ(chars[1], QChar(u'A'));
    EXPECT_EQ(Byte8ToText(Byte8{1, 2, 3, 4, 5, 6, 7, 255}, tfDecimal),
              "001 002 003 004 005 006 007 255");
    EXPECT_EQ(ValueText(Byte7{0, 0, 0, 0, 0, 0, 0xE9}), "000 000 000 000 000 000 233");
    EXPECT_EQ(QString(QChar(0xE9)), Byte2ToText(Byte2{0xE9, 0x20}, tfCharacters).left(1));
}

class FloatText : public ::testing::Test {
  protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(FloatText, EighteenDecimalsOfTheExactValue) {
    struct TCase {
        QString Text;
        const char* Expected;
    };
    const TCase cases[] = {
        {Real32ToText(1.5f), "1.500000000000000000"},
        {Real32ToText(0.1f), "0.100000001490116119"},
        {Real32ToText(-2.5f), "-2.500000000000000000"},
        {Real64ToText(0.1), "0.100000000000000006"},
        {Real64ToText(0.0), "0.000000000000000000"},
        {Real64ToText(-0.0), "0.000000000000000000"},
        {Real64ToText(1.5e-10), "0.000000000150000000"},
        // Rounded at the 18th decimal before the 18th significant digit: no minus on zero.
        {Real64ToText(-1e-20), "0.000000000000000000"},
        {Real64ToText(std::numeric_limits<double>::denorm_min()), "0.000000000000000000"},
        // An exact tie at the 19th significant digit goes away from zero.
        {Real64ToText(1000000000000000.125), "1000000000000000.130000000000000000"},
        {Real64ToText(-1000000000000000.125), "-1000000000000000.130000000000000000"},
        // Beyond the 18th significant digit only zeros.
        {Real64ToText(1e20), "100000000000000000000.000000000000000000"},
        {Real64ToText(123456789012345678901.0), "123456789012345684000.000000000000000000"},
        {Real32ToText(std::numeric_limits<float>::max()),
         "340282346638528860000000000000000000000.000000000000000000"},
        {Real64ToText(std::numeric_limits<double>::infinity()), "INF"},
        {Real64ToText(-std::numeric_limits<double>::infinity()), "-INF"},
        {Real32ToText(std::numeric_limits<float>::quiet_NaN()), "NAN"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.Text, QString::fromLatin1(c.Expected));
}

TEST_F(FloatText, FewerDecimalsRoundHalvesAwayFromZero) {
    struct TCase {
        double Value;
        int Decimals;
        const char* Expected;
    };
    const TCase cases[] = {
        {0.5, 0, "1"},      {-0.5, 0, "-1"},   {2.5, 0, "3"},        {-2.5, 0, "-3"},
        {9.5, 0, "10"},     {-0.4, 0, "0"},    {1234.49, 0, "1234"}, {0.25, 1, "0.3"},
        {-0.25, 1, "-0.3"}, {-0.04, 1, "0.0"}, {99.96, 1, "100.0"},  {0.05, 1, "0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToFixedText(c.Value, c.Decimals), QString::fromLatin1(c.Expected))
            << c.Value << " with " << c.Decimals;
}

TEST_F(FloatText, UsesTheLocalesDecimalSeparator) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Real32ToText(1.5f), "1,500000000000000000");
    EXPECT_EQ(Real64ToText(-1234567.25), "-1234567,250000000000000000");  // no grouping
    EXPECT_EQ(FloatToFixedText(0.25, 1), "0,3");
    EXPECT_EQ(FloatToFixedText(0.25, 0), "0");
}

TEST_F(FloatText, TimeStampsUseTheLocalesTimeSeparator) {
    EXPECT_EQ(TimeStampText(QTime(9, 5, 7, 42)), "09:05:07.042");
    EXPECT_EQ(TimeStampText(QTime(23, 59, 59, 999)), "23:59:59.999");
    QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland));  // hours.minutes
    EXPECT_EQ(TimeStampText(QTime(13, 0, 1, 5)), "13.00.01.005");
}

TEST(KluidText, ClassAndModelPaddedSerialNot) {
    EXPECT_EQ(KluidToText(MakeKluid(200, 1, 7)), "200-001-7");
    EXPECT_EQ(KluidToText(0x010A0001), "001-010-1");
    EXPECT_EQ(KluidToText(0), "000-000-0");
    EXPECT_EQ(KluidToText(0xFFFFFFFF), "255-255-65535");
}

TEST(DeviceDescription, FamilyVariantAndSerial) {
    struct TCase {
        TKluid Kluid;
        const char* Expected;
    };
    const TCase cases[] = {
        {MakeKluid(200, 3, 1234), "QS 540, 10 t / 20000 lb, serial no. 1234"},
        {MakeKluid(200, 1, 7), "QS 540, 2 t / 5000 lb, serial no. 7"},
        {MakeKluid(200, 4, 65535), "QS 540, 15 t / 30000 lb, serial no. 65535"},
        {MakeKluid(200, 0, 12), "QS 540, unknown model, serial no. 12"},
        {MakeKluid(101, 9, 5), "network interface, unknown model, serial no. 5"},
        {MakeKluid(101, 2, 3), "network interface, Xbee-CAN (with DC 12 V), serial no. 3"},
        {MakeKluid(102, 4, 8), "device interface, unknown model, serial no. 8"},
        {MakeKluid(102, 0, 8), "device interface, unknown model, serial no. 8"},
        {MakeKluid(1, 10, 1), "pc software, operating equipment, serial no. 1"},
        {MakeKluid(180, 1, 2), "strip sensor interface, dual analog output, serial no. 2"},
        {MakeKluid(80, 1, 2), "remote display, standard, serial no. 2"},
        {MakeKluid(0, 1, 1), "unknown class"},
        {MakeKluid(7, 200, 9), "unknown class"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceDescription(c.Kluid), QString::fromUtf8(c.Expected));
}

TEST(DeviceDescription, EveryListedModelHasAVariantOfItsOwn) {
    const std::pair<std::uint8_t, std::vector<std::uint8_t>> listed[] = {
        {1, {1, 10, 20, 30}},      {80, {1, 2}}, {100, {1, 2, 3}},    {101, {1, 2}},
        {102, {1, 2, 3, 5, 6, 7}}, {180, {1}},   {200, {1, 2, 3, 4}}, {201, {1}},
    };
    for (const auto& [deviceClass, models] : listed) {
        const QString unknown = DeviceDescription(MakeKluid(deviceClass, 250, 1));
        EXPECT_TRUE(unknown.endsWith(", unknown model, serial no. 1")) << unknown.toStdString();
        for (std::uint8_t model : models) {
            const QString text = DeviceDescription(MakeKluid(deviceClass, model, 1));
            EXPECT_NE(text, unknown) << int(deviceClass) << "/" << int(model);
            EXPECT_TRUE(text.startsWith(unknown.section(u',', 0, 0) + ", ")) << text.toStdString();
            EXPECT_TRUE(text.endsWith(", serial no. 1")) << text.toStdString();
        }
    }
}

}  // namespace
