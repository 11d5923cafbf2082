#include <gtest/gtest.h>

#include <QPointer>
#include <algorithm>
#include <stdexcept>
#include <thread>

#include "LegalTestSupport.h"

using namespace legaltest;

namespace {

class LegalDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        LegalQS540Testing_Reset();
        nowMs = 10'000;
        clockReads = 0;
        LegalQS540Testing_SetClock(&TestClock);
    }
    void TearDown() override {
        LegalQS540Testing_Reset();
        LegalQS540Testing_SetClock(nullptr);
    }
};

int DisplayWindowCount() {
    const auto windows = QApplication::topLevelWidgets();
    return static_cast<int>(std::count_if(windows.begin(), windows.end(), [](QWidget* w) {
        return w->objectName() == QLatin1String("LegalQS540Display");
    }));
}

TEST_F(LegalDisplay, InitShowsTheWindowAtTheGivenPosition) {
    // The program places the display 12 px left of its main window, which may be off screen.
    const QPoint positions[] = {{100, 200}, {-12, 770}, {0, 0}, {-32768, 32767}};
    for (const QPoint& at : positions) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        LegalQS540Testing_Reset();
        ASSERT_TRUE(InitAt(at.x(), at.y()));
        QWidget* window = DisplayWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->pos(), at);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("LegalQS540"));
    }
}

TEST_F(LegalDisplay, InitWithShowZeroKeepsTheWindowHidden) {
    ASSERT_TRUE(InitAt(30, 40, 0));
    ASSERT_NE(DisplayWindow(), nullptr);
    EXPECT_FALSE(DisplayWindow()->isVisible());
    EXPECT_EQ(DisplayWindow()->pos(), QPoint(30, 40));
}

TEST_F(LegalDisplay, SecondInitMovesTheSameWindow) {
    ASSERT_TRUE(InitAt(100, 200));
    QWidget* first = DisplayWindow();
    LegalQS540_WriteCapacity(kScale, 3000);

    EXPECT_TRUE(InitAt(300, 400));
    EXPECT_EQ(DisplayWindow(), first);
    EXPECT_EQ(DisplayWindowCount(), 1);
    EXPECT_EQ(first->pos(), QPoint(300, 400));
    EXPECT_EQ(DisplayText("capacity"), QStringLiteral("Max 3000 ??"));
}

TEST_F(LegalDisplay, OwnerWindowOfThisProcessOwnsTheDisplay) {
    auto* owner = new QWidget;
    owner->show();
    ASSERT_TRUE(InitAt(10, 20, 1, static_cast<std::uintptr_t>(owner->winId())));
    QPointer<QWidget> display = DisplayWindow();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->parentWidget(), owner);
    EXPECT_TRUE(display->isWindow());
    EXPECT_EQ(display->pos(), QPoint(10, 20));

    // The owner takes the display with it; the values stay and a new Init shows them again.
    LegalQS540_WriteAdjustmentCounter(kScale, 17);
    delete owner;
    EXPECT_TRUE(display.isNull());
    ASSERT_TRUE(InitAt(10, 20, 1, 0xDEAD));  // a handle of no widget here: accepted, ignored
    ASSERT_NE(DisplayWindow(), nullptr);
    EXPECT_EQ(DisplayWindow()->parentWidget(), nullptr);
    EXPECT_EQ(DisplayText("adjustmentCounter"), QStringLiteral("Adj. counter 17"));
}

TEST_F(LegalDisplay, InitOffTheWindowThreadFails) {
    bool started = true;
    std::thread([&] { started = InitAt(0, 0); }).join();
    EXPECT_FALSE(started);
    EXPECT_EQ(DisplayWindow(), nullptr);
}

struct WeightCase {
    const char* what;
    std::uint32_t v32;
    std::uint8_t flags;
    std::uint16_t v16;
    const char* weight;
    const char* tare;
    const char* net;
    bool valid;
};

TEST_F(LegalDisplay, PeriodicalWeightIsShownAsSent) {
    const WeightCase cases[] = {
        {"bytes 01 02 03 04, stable", 0x04030201, kStable | kValid, 0, "67305985", "", "", true},
        {"negative", 0xFFFFFFFB, kValid, 0, "-5", "", "", true},
        {"most negative", 0x80000000, kValid, 0, "-2147483648", "", "", true},
        {"most positive", 0x7FFFFFFF, kValid, 0, "2147483647", "", "", true},
        {"centre of zero", 0, kZero | kStable | kValid, 0, "0", "", "", true},
        {"net shows tare and net", 1234, kNet | kValid, 200, "1234", "T 200 kg", "N 1034 kg", true},
        {"negative tare", 1234, kNet | kValid, 0xFFFB, "1234", "T -5 kg", "N 1239 kg", true},
        {"net of the extremes", 0x80000000, kNet | kValid, 0x7FFF, "-2147483648", "T 32767 kg",
         "N -2147516415 kg", true},
        {"overload replaces the digits", 99999, kOverload | kValid, 0, "OVERLOAD", "", "", false},
        {"underload replaces the digits", 0xFFFFFF00, kUnderload | kValid, 0, "UNDERLOAD", "", "",
         false},
        {"not valid", 1234, kStable, 0, "----", "", "", false},
        {"net, not valid: tare but no net", 1234, kNet, 200, "----", "T 200 kg", "", false},
    };
    ASSERT_TRUE(InitAt(0, 0));
    LegalQS540_WriteUnit(kScale, 0);
    for (const WeightCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteData(kScale, c.v32, c.flags, c.v16);
        EXPECT_EQ(DisplayText("weight"), QString::fromLatin1(c.weight));
        EXPECT_EQ(DisplayText("unit"), QStringLiteral("kg"));
        EXPECT_EQ(DisplayText("tare"), QString::fromLatin1(c.tare));
        EXPECT_EQ(DisplayText("netWeight"), QString::fromLatin1(c.net));
        EXPECT_EQ(DisplayText("validity"), c.valid ? QString() : QStringLiteral("NOT VALID"));
        EXPECT_EQ(Lit("stable"), (c.flags & kStable) != 0);
        EXPECT_EQ(Lit("zero"), (c.flags & kZero) != 0);
        EXPECT_EQ(Lit("net"), (c.flags & kNet) != 0);
    }
}

TEST_F(LegalDisplay, MetrologicalValuesAppearAsTheyArrive) {
    ASSERT_TRUE(InitAt(0, 0));
    EXPECT_EQ(DisplayText("capacity"), QStringLiteral("Max ---- ??"));
    EXPECT_EQ(DisplayText("division"), QStringLiteral("e = ---- ??"));
    EXPECT_EQ(DisplayText("adjustmentCounter"), QStringLiteral("Adj. counter ----"));
    EXPECT_EQ(DisplayText("firmwareChecksum"), QStringLiteral("FW checksum ----"));

    LegalQS540_WriteAdjustmentCounter(kScale, 4294967295u);
    LegalQS540_WriteUnit(kScale, 0);
    LegalQS540_WriteDivision(kScale, 2);
    LegalQS540_WriteCapacity(kScale, 3000);
    LegalQS540_WriteChecksum(kScale, 0x0BEF);
    EXPECT_EQ(DisplayText("capacity"), QStringLiteral("Max 3000 kg"));
    EXPECT_EQ(DisplayText("division"), QStringLiteral("e = 2 kg"));
    EXPECT_EQ(DisplayText("adjustmentCounter"), QStringLiteral("Adj. counter 4294967295"));
    EXPECT_EQ(DisplayText("firmwareChecksum"), QStringLiteral("FW checksum 0x0BEF"));
}

TEST_F(LegalDisplay, UnitNamesKilogramAndPoundOnly) {
    const struct {
        std::uint8_t unit;
        const char* text;
    } units[] = {{0, "kg"}, {1, "lb"}, {2, "??"}, {255, "??"}};
    ASSERT_TRUE(InitAt(0, 0));
    LegalQS540_WriteCapacity(kScale, 60);
    WriteData(kScale, 12, kValid, 0);
    for (const auto& u : units) {
        SCOPED_TRACE(int{u.unit});
        LegalQS540_WriteUnit(kScale, u.unit);
        EXPECT_EQ(DisplayText("unit"), QString::fromLatin1(u.text));
        EXPECT_EQ(DisplayText("capacity"), QStringLiteral("Max 60 ") + QLatin1String(u.text));
    }
}

TEST_F(LegalDisplay, ValuesWrittenBeforeInitAppearAfterInit) {
    LegalQS540_WriteAdjustmentCounter(kScale, 17);
    LegalQS540_WriteUnit(kScale, 1);
    LegalQS540_WriteDivision(kScale, 5);
    LegalQS540_WriteCapacity(kScale, 6000);
    LegalQS540_WriteChecksum(kScale, 0xA55A);
    WriteData(kScale, 0xFFFFFFFB, kStable | kValid, 0);
    ASSERT_EQ(DisplayWindow(), nullptr);

    nowMs += 400;
    ASSERT_TRUE(InitAt(50, 60));
    EXPECT_EQ(DisplayText("weight"), QStringLiteral("-5"));
    EXPECT_EQ(DisplayText("unit"), QStringLiteral("lb"));
    EXPECT_TRUE(Lit("stable"));
    EXPECT_EQ(DisplayText("validity"), QString());
    EXPECT_EQ(DisplayText("capacity"), QStringLiteral("Max 6000 lb"));
    EXPECT_EQ(DisplayText("division"), QStringLiteral("e = 5 lb"));
    EXPECT_EQ(DisplayText("adjustmentCounter"), QStringLiteral("Adj. counter 17"));
    EXPECT_EQ(DisplayText("firmwareChecksum"), QStringLiteral("FW checksum 0xA55A"));
}

TEST_F(LegalDisplay, WeightGoesStaleAfterMoreThanOneSecond) {
    ASSERT_TRUE(InitAt(0, 0));
    LegalQS540_WriteUnit(kScale, 0);
    EXPECT_EQ(DisplayText("weight"), QStringLiteral("----")) << "no weight has come yet";
    EXPECT_EQ(DisplayText("validity"), QStringLiteral("NOT VALID"));

    WriteData(kScale, 1234, kStable | kNet | kValid, 200);
    EXPECT_EQ(DisplayText("weight"), QStringLiteral("1234"));

    // Exactly one second old: still shown. The check runs on its timer; a clock read after the
    // change proves it has looked at the new time.
    nowMs += 1000;
    int reads = clockReads;
    ASSERT_TRUE(WaitFor([&] { return clockReads > reads; }));
    EXPECT_EQ(DisplayText("weight"), QStringLiteral("1234"));
    EXPECT_EQ(DisplayText("validity"), QString());

    nowMs += 1;
    ASSERT_TRUE(WaitFor([] { return DisplayText("validity") == QStringLiteral("NOT VALID"); }));
    EXPECT_EQ(DisplayText("weight"), QStringLiteral("----"));
    EXPECT_EQ(DisplayText("tare"), QString());
    EXPECT_EQ(DisplayText("netWeight"), QString());
    EXPECT_FALSE(Lit("stable"));
    EXPECT_FALSE(Lit("net"));

    // The next weight is shown at the next frame.
    nowMs += 5000;
    WriteData(kScale, 1250, kStable | kValid, 0);
    EXPECT_EQ(DisplayText("weight"), QStringLiteral("1250"));
    EXPECT_EQ(DisplayText("validity"), QString());
}

// Weights every millisecond: each one is kept at once, dated on arrival, and the labels are
// drawn once for the burst, showing the last.
TEST_F(LegalDisplay, ABurstOfWeightsIsDrawnOnceShowingTheLast) {
    ASSERT_TRUE(InitAt(0, 0));
    ASSERT_TRUE(FrameDrawn());
    const int before = clockReads;
    for (std::uint32_t gross = 1; gross <= 200; ++gross) WriteData(kScale, gross, kValid, 0);
    EXPECT_EQ(DisplayText("weight"), QStringLiteral("200"));
    // One read to date each weight; the draws add a few (the staleness check may tick too),
    // not one per weight.
    EXPECT_LT(clockReads - before, 200 + 10);

    // The age counts from the arrival, not from the frame that drew it.
    WriteData(kScale, 300, kValid, 0);
    nowMs += 1001;
    EXPECT_EQ(DisplayText("weight"), QStringLiteral("----"));
    EXPECT_EQ(DisplayText("validity"), QStringLiteral("NOT VALID"));
}

TEST_F(LegalDisplay, AClockRunningBackwardsProvesNoFreshness) {
    ASSERT_TRUE(InitAt(0, 0));
    WriteData(kScale, 1234, kValid, 0);
    nowMs -= 1;
    ASSERT_TRUE(WaitFor([] { return DisplayText("validity") == QStringLiteral("NOT VALID"); }));
    EXPECT_EQ(DisplayText("weight"), QStringLiteral("----"));
}

TEST_F(LegalDisplay, OnlyTheFirstScaleIsShown) {
    ASSERT_TRUE(InitAt(0, 0));
    // KLUID 0 is no device: it binds nothing and shows nothing.
    LegalQS540_WriteCapacity(0, 1);
    WriteData(0, 1, kValid, 0);
    EXPECT_EQ(DisplayText("capacity"), QStringLiteral("Max ---- ??"));
    EXPECT_EQ(DisplayText("weight"), QStringLiteral("----"));

    LegalQS540_WriteCapacity(kScale, 3000);
    WriteData(kScale, 1234, kValid, 0);

    const std::uint32_t other = 0xC8010002;
    LegalQS540_WriteCapacity(other, 9);
    LegalQS540_WriteUnit(other, 1);
    WriteData(other, 7, kValid, 0);
    EXPECT_EQ(DisplayText("capacity"), QStringLiteral("Max 3000 ??"));
    EXPECT_EQ(DisplayText("weight"), QStringLiteral("1234"));
}

std::int64_t FailingClock() {
    throw std::runtime_error("clock failed");
}

TEST_F(LegalDisplay, NoEntryPointThrowsEvenWhenTheClockFails) {
    LegalQS540Testing_SetClock(&FailingClock);
    auto callAll = [] {
        LegalQS540_WriteAdjustmentCounter(kScale, 0xFFFFFFFF);
        LegalQS540_WriteUnit(kScale, 0xFF);
        LegalQS540_WriteDivision(kScale, 0xFF);
        LegalQS540_WriteCapacity(kScale, 0xFFFFFFFF);
        LegalQS540_WriteChecksum(kScale, 0xFFFF);
        LegalQS540_WriteData(kScale, 0xFFFFFFFF, true, true, true, true, true, true, 0xFFFF);
        LegalQS540_ShowInfo();
    };
    EXPECT_NO_THROW(callAll());
    bool started = false;
    EXPECT_NO_THROW(started = LegalQS540_Init(~std::uintptr_t{0}, -1, INT16_MIN, INT16_MIN,
                                              INT32_MIN, -1, INT32_MAX, -1, -1, -1, -1, -1));
    EXPECT_TRUE(started);
    EXPECT_NO_THROW(callAll());
    EXPECT_NO_THROW(WriteData(kScale, 1234, kStable | kValid, 0));

    // A weight whose age cannot be told is not shown, on the spot nor on a later check.
    EXPECT_EQ(DisplayText("weight"), QStringLiteral("----"));
    EXPECT_EQ(DisplayText("validity"), QStringLiteral("NOT VALID"));
}

}  // namespace
