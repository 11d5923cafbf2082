#include <gtest/gtest.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <algorithm>

#include "LegalTestSupport.h"

using namespace legaltest;

namespace {

class LegalInfo : public ::testing::Test {
  protected:
    void SetUp() override {
        LegalQS540Testing_Reset();
        nowMs = 10'000;
        LegalQS540Testing_SetClock(&TestClock);
    }
    void TearDown() override {
        LegalQS540Testing_Reset();
        LegalQS540Testing_SetClock(nullptr);
    }
};

QString InfoText(const char* name) {
    return Text(InfoWindow(), name);
}

QString InfoToolTip(const char* name) {
    QWidget* window = InfoWindow();
    const auto* label = window ? window->findChild<QLabel*>(QLatin1String(name)) : nullptr;
    return label ? label->toolTip() : QString();
}

// zlib's CRC-32 of the whole file, as "0x" and 8 upper-case hex digits.
QString ZlibCrc32Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read ") + path;
    const QByteArray bytes = file.readAll();
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
    return QStringLiteral("0x") + QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

TEST_F(LegalInfo, ShowsNameVersionAndTheChecksumOfItsOwnLibraryFile) {
    ASSERT_TRUE(InitAt(0, 0));
    LegalQS540_ShowInfo();
    QWidget* info = InfoWindow();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisible());

    EXPECT_EQ(InfoText("infoName"), QStringLiteral("LegalQS540"));
    EXPECT_EQ(InfoText("infoVersion"), QStringLiteral(LEGALQS540_EXPECTED_VERSION));
    const QString library = QStringLiteral(LEGALQS540_FILE);
    // The file by name; where it lies on this machine only in the tool tip.
    EXPECT_EQ(InfoText("infoFile"), QFileInfo(library).fileName());
    EXPECT_EQ(QFileInfo(InfoToolTip("infoFile")).canonicalFilePath(),
              QFileInfo(library).canonicalFilePath());
    EXPECT_EQ(InfoText("infoChecksum"), ZlibCrc32Of(library));
}

TEST_F(LegalInfo, ShowsTheScaleValuesBeforeInitAndFollowsThem) {
    LegalQS540_ShowInfo();  // before Init: works on its own
    ASSERT_NE(InfoWindow(), nullptr);
    EXPECT_TRUE(InfoWindow()->isVisible());
    for (const char* name : {"infoKluid", "infoAdjustmentCounter", "infoFirmwareChecksum",
                             "infoCapacity", "infoDivision", "infoUnit"}) {
        EXPECT_EQ(InfoText(name), QStringLiteral("not read")) << name;
    }

    LegalQS540_WriteAdjustmentCounter(kScale, 17);
    LegalQS540_WriteUnit(kScale, 0);
    LegalQS540_WriteDivision(kScale, 2);
    LegalQS540_WriteCapacity(kScale, 3000);
    LegalQS540_WriteChecksum(kScale, 0xBEEF);
    EXPECT_EQ(InfoText("infoKluid"), QStringLiteral("200-001-1"));
    EXPECT_EQ(InfoText("infoAdjustmentCounter"), QStringLiteral("17"));
    EXPECT_EQ(InfoText("infoFirmwareChecksum"), QStringLiteral("0xBEEF"));
    EXPECT_EQ(InfoText("infoCapacity"), QStringLiteral("3000 kg"));
    EXPECT_EQ(InfoText("infoDivision"), QStringLiteral("2 kg"));
    EXPECT_EQ(InfoText("infoUnit"), QStringLiteral("kg"));
    LegalQS540_WriteUnit(kScale, 1);
    EXPECT_EQ(InfoText("infoUnit"), QStringLiteral("lb"));
    LegalQS540_WriteUnit(kScale, 7);
    EXPECT_EQ(InfoText("infoUnit"), QStringLiteral("code 7 (no symbol)"));
    LegalQS540_WriteUnit(kScale, 0);

    // Clicking info again brings back the one window, also after the user closed it.
    QWidget* first = InfoWindow();
    first->close();
    LegalQS540_ShowInfo();
    EXPECT_EQ(InfoWindow(), first);
    EXPECT_TRUE(first->isVisible());
    const auto windows = QApplication::topLevelWidgets();
    EXPECT_EQ(std::count(windows.begin(), windows.end(), first), 1);
    EXPECT_EQ(std::count_if(
                  windows.begin(), windows.end(),
                  [](QWidget* w) { return w->objectName() == QLatin1String("LegalQS540Info"); }),
              1);
}

// With QS540_SCREENSHOTS naming a folder, saves the display and the info view there as PNG files
// for the documentation.
TEST_F(LegalInfo, Screenshot) {
    const QString folder = qEnvironmentVariable("QS540_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "QS540_SCREENSHOTS not set";

    ASSERT_TRUE(InitAt(0, 0));
    LegalQS540_WriteAdjustmentCounter(kScale, 17);
    LegalQS540_WriteUnit(kScale, 0);
    LegalQS540_WriteDivision(kScale, 1);
    LegalQS540_WriteCapacity(kScale, 3000);
    LegalQS540_WriteChecksum(kScale, 0xBEEF);
    WriteData(kScale, 1234, kStable | kNet | kValid, 200);
    LegalQS540_ShowInfo();

    // Let both windows take the size their new texts need before taking the picture.
    auto laidOut = [](QWidget* window) {
        const auto labels = window->findChildren<QLabel*>();
        return std::all_of(labels.begin(), labels.end(), [](QLabel* label) {
            return label->width() >= label->minimumSizeHint().width();
        });
    };
    ASSERT_TRUE(WaitFor([&] { return laidOut(DisplayWindow()) && laidOut(InfoWindow()); }));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(DisplayWindow()->grab().save(folder + QStringLiteral("/legal-display.png")));
    EXPECT_TRUE(InfoWindow()->grab().save(folder + QStringLiteral("/legal-info.png")));
}

}  // namespace
