#include <gtest/gtest.h>

#include "klxwin/ResultCodes.h"

namespace {

struct TCodeCase {
    TResultCode Code;
    const char16_t* Text;
};

TEST(ResultCodeText, GivesTheFixedTextOfEachKindOfCode) {
    const TCodeCase cases[] = {
        {0, u"No error"},
        {4, u"No read indication callback installed"},
        {7, u"No write confirmation callback installed"},
        {9, u"No send confirmation callback installed"},
        {22, u"No Device in network"},
        {55, u"XBEE: XBEE is off"},
        {69, u"XBEE: Driver buffer full"},
        {205, u"Function not installed"},
        {301, u"Library not loadable"},
        {311, u"Data length mismatch"},
        {312, u"Only one read or write access for block parameters allowed"},
        {324, u"Invalid characters or out of range -2147483648..2147483647"},
        {326, u"Invalid characters or out of range \u22129223372036854775808..9223372036854775807"},
        {358, u"Out of range. 8 ASCII characters are expected"},
        {362, u"No send confirmation callback"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultCodeText(c.Code), QString::fromUtf16(c.Text)) << c.Code;
}

TEST(ResultCodeText, OnlyTheMinusOf326IsTheMinusSign) {
    EXPECT_TRUE(ResultCodeText(326).contains(QChar(0x2212)));
    EXPECT_FALSE(ResultCodeText(326).contains(u'-'));
    for (TResultCode code = 0; code < 400; ++code) {
        if (code == 326) continue;
        EXPECT_FALSE(ResultCodeText(code).contains(QChar(0x2212))) << code;
    }
}

TEST(ResultCodeText, CodesWithoutTextTakeTheUndocumentedFormAsSigned32Bit) {
    const TCodeCase cases[] = {
        {14, u"Undocumented error (14)"},
        {28, u"Undocumented error (28)"},
        {58, u"Undocumented error (58)"},
        {300, u"Undocumented error (300)"},
        {313, u"Undocumented error (313)"},
        {359, u"Undocumented error (359)"},
        {363, u"Undocumented error (363)"},
        {1000, u"Undocumented error (1000)"},
        {2147483647u, u"Undocumented error (2147483647)"},
        {2147483648u, u"Undocumented error (-2147483648)"},
        {4294967295u, u"Undocumented error (-1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultCodeText(c.Code), QString::fromUtf16(c.Text)) << c.Code;
}

TEST(ResultCodeText, HasExactlyTheDocumentedCodes) {
    // The ranges that have texts; everything else below 400 is undocumented.
    const std::pair<TResultCode, TResultCode> documented[] = {
        {0, 13},    {20, 27},   {29, 33},   {50, 57},   {60, 69},   {79, 81},   {200, 205},
        {301, 312}, {320, 320}, {322, 322}, {324, 324}, {326, 326}, {328, 358}, {360, 362},
    };
    int withText = 0;
    for (TResultCode code = 0; code < 400; ++code) {
        bool expected = false;
        for (const auto& [first, last] : documented) expected |= first <= code && code <= last;
        const bool undocumented = ResultCodeText(code).startsWith(u"Undocumented error (");
        EXPECT_EQ(undocumented, !expected) << code;
        withText += undocumented ? 0 : 1;
    }
    EXPECT_EQ(withText, 104);
}

}  // namespace
