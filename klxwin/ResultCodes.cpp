#include "klxwin/ResultCodes.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

struct TResultText {
    TResultCode Code;
    const char16_t* Text;
};

// Sorted by code.
constexpr TResultText ResultTexts[] = {
    {0, u"No error"},
    {1, u"Buffer full"},
    {2, u"Buffer empty"},
    {3, u"Stack not initialized"},
    {4, u"No read indication callback installed"},
    {5, u"No read confirmation callback installed"},
    {6, u"No write indication callback installed"},
    {7, u"No write confirmation callback installed"},
    {8, u"No send indication callback installed"},
    {9, u"No send confirmation callback installed"},
    {10, u"Invalid parameter"},
    {11, u"Parameter is read-only"},
    {12, u"Parameter is write-only"},
    {13, u"Parameter is send-only"},
    {20, u"Timeout"},
    {21, u"Device not in network"},
    {22, u"No Device in network"},
    {23, u"Parameter index out of range"},
    {24, u"Parameter length out of range"},
    {25, u"Parameter value out of range"},
    {26, u"Invalid port number"},
    {27, u"Transfer not pending"},
    {29, u"Unknown transfer"},
    {30, u"Too many devices in the network"},
    {31, u"Invalid KORVEL Unique Id"},
    {32, u"Device is not ready to join tree message"},
    {33, u"Transfer buffer is full"},
    {50, u"AT mode failed"},
    {51, u"XBee not available"},
    {52, u"AT mode error"},
    {53, u"AT mode invalid command"},
    {54, u"AT mode invalid parameter"},
    {55, u"XBEE: XBEE is off"},
    {56, u"XBEE: Unexpected response"},
    {57, u"XBEE: Invalid driver mode"},
    {60, u"XBEE: MAC acknowledge failure"},
    {61, u"XBEE: Collision avoidance failure"},
    {62, u"XBEE: Network acknowledge failure"},
    {63, u"XBEE: Route not found"},
    {64, u"XBEE: Internal resource error"},
    {65, u"XBEE: Internal error"},
    {66, u"XBEE: Driver packet dropped"},
    {67, u"XBEE: Driver timeout"},
    {68, u"XBEE: Driver frame id mismatch"},
    {69, u"XBEE: Driver buffer full"},
    {79, u"Port not supported"},
    {80, u"QS 540 not in running state"},
    {81, u"QS 540 not possible to reset slope"},
    {200, u"Buffer not initialized"},
    {201, u"Null pointer"},
    {202, u"Parameter plausibility"},
    {203, u"Unexpected control case"},
    {204, u"Invalid transfer id"},
    {205, u"Function not installed"},
    {301, u"Library not loadable"},
    {302, u"Library not unloadable"},
    {303, u"Function not in library"},
    {304, u"Already initialized"},
    {305, u"Not initialized"},
    {306, u"Device class mismatch"},
    {307, u"Parameter not found"},
    {308, u"No read indication callback"},
    {309, u"No write indication callback"},
    {310, u"No send indication callback"},
    {311, u"Data length mismatch"},
    {312, u"Only one read or write access for block parameters allowed"},
    {320, u"Invalid characters or out of range -128..127"},
    {322, u"Invalid characters or out of range -32768..32767"},
    {324, u"Invalid characters or out of range -2147483648..2147483647"},
    {326, u"Invalid characters or out of range \u22129223372036854775808..9223372036854775807"},
    {328, u"Invalid characters or out of range 0..255"},
    {329, u"Invalid characters or out of range 00..FF"},
    {330, u"Invalid characters or out of range 0..65535"},
    {331, u"Invalid characters or out of range 0000..FFFF"},
    {332, u"Invalid characters or out of range 0..4294967295"},
    {333, u"Invalid characters or out of range 00000000..FFFFFFFF"},
    {334, u"Invalid characters or out of range 0..18446744073709551615"},
    {335, u"Invalid characters or out of range 0000000000000000..FFFFFFFFFFFFFFFF"},
    {336, u"Invalid characters or out of range -3.40E38..3.4E38"},
    {337, u"Invalid characters or out of range -1.79E308..1.79E308"},
    {338,
     u"Invalid characters, wrong format or out of range. 2 decimal numbers in the range of "
     u"000..255 separated with a space character are expected"},
    {339,
     u"Invalid characters, wrong format or out of range. 2 hexadecimal numbers in the range of "
     u"00..FF separated with a space character are expected"},
    {340, u"Out of range. 2 ASCII characters are expected"},
    {341,
     u"Invalid characters, wrong format or out of range. 3 decimal numbers in the range of "
     u"000..255 separated with a space character are expected"},
    {342,
     u"Invalid characters, wrong format or out of range. 3 hexadecimal numbers in the range of "
     u"00..FF separated with a space character are expected"},
    {343, u"Out of range. 3 ASCII characters are expected"},
    {344,
     u"Invalid characters, wrong format or out of range. 4 decimal numbers in the range of "
     u"000..255 separated with a space character are expected"},
    {345,
     u"Invalid characters, wrong format or out of range. 4 hexadecimal numbers in the range of "
     u"00..FF separated with a space character are expected"},
    {346, u"Out of range. 4 ASCII characters are expected"},
    {347,
     u"Invalid characters, wrong format or out of range. 5 decimal numbers in the range of "
     u"000..255 separated with a space character are expected"},
    {348,
     u"Invalid characters, wrong format or out of range. 5 hexadecimal numbers in the range of "
     u"00..FF separated with a space character are expected"},
    {349, u"Out of range. 5 ASCII characters are expected"},
    {350,
     u"Invalid characters, wrong format or out of range. 6 decimal numbers in the range of "
     u"000..255 separated with a space character are expected"},
    {351,
     u"Invalid characters, wrong format or out of range. 6 hexadecimal numbers in the range of "
     u"00..FF separated with a space character are expected"},
    {352, u"Out of range. 6 ASCII characters are expected"},
    {353,
     u"Invalid characters, wrong format or out of range. 7 decimal numbers in the range of "
     u"000..255 separated with a space character are expected"},
    {354,
     u"Invalid characters, wrong format or out of range. 7 hexadecimal numbers in the range of "
     u"00..FF separated with a space character are expected"},
    {355, u"Out of range. 7 ASCII characters are expected"},
    {356,
     u"Invalid characters, wrong format or out of range. 8 decimal numbers in the range of "
     u"000..255 separated with a space character are expected"},
    {357,
     u"Invalid characters, wrong format or out of range. 8 hexadecimal numbers in the range of "
     u"00..FF separated with a space character are expected"},
    {358, u"Out of range. 8 ASCII characters are expected"},
    {360, u"No read confirmation callback"},
    {361, u"No write confirmation callback"},
    {362, u"No send confirmation callback"},
};

constexpr bool IsSortedByCode() {
    for (std::size_t i = 1; i < std::size(ResultTexts); ++i)
        if (ResultTexts[i - 1].Code >= ResultTexts[i].Code) return false;
    return true;
}
static_assert(IsSortedByCode(), "the lookup below relies on the order");

}  // namespace

QString ResultCodeText(TResultCode code) {
    const auto* it =
        std::lower_bound(std::begin(ResultTexts), std::end(ResultTexts), code,
                         [](const TResultText& t, TResultCode c) { return t.Code < c; });
    if (it != std::end(ResultTexts) && it->Code == code) return QString::fromUtf16(it->Text);
    return QStringLiteral("Undocumented error (%1)").arg(static_cast<std::int32_t>(code));
}
