#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <stdexcept>

#include "klxwin/KlxWin.h"
#include "klxwin/KlxWinPlatform.h"
#include "klxwin/KlxWinRunnerClock.h"
#include "klxwin/KlxWinStatus.h"

namespace {

constexpr TKluid kOwnKluid = 0x010A0001;

// Every test runs in a process of its own, so each starts with the library not started.
class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetPlatformBeepForTest([this](unsigned hz, unsigned ms) {
            EXPECT_EQ(hz, 1000u);
            EXPECT_EQ(ms, 100u);
            ++Beeps;
        });
    }
    void TearDown() override { SetPlatformBeepForTest({}); }

    TResultCode Init(const char* library) {
        qputenv("KORVELCOM_LIBRARY", library);
        return KlxWin_Init(kOwnKluid, true, [this](TStatus s) { Seen.push_back(s); });
    }

    // Processes events until the condition holds; false after 5 s.
    static bool WaitFor(const std::function<bool()>& condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 5000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    std::vector<TStatus> Seen;
    int Beeps = 0;
};

TEST_F(StartupTest, WithoutTheLibrary301AndNothingRuns) {
    EXPECT_EQ(Init("/nonexistent/libkorvelCom.so"), 301u);
    EXPECT_FALSE(KlxWin_Status().Initialized());
    EXPECT_EQ(KlxWin_Runner(), nullptr);
    // The callback was stored before the library was looked for.
    KlxWin_Status().SetError(5);
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].Updated, suError);
}

TEST_F(StartupTest, ARelativeLibraryPathIsNotSearched) {
    EXPECT_EQ(Init("libkorvelCom.so"), 301u);
    EXPECT_FALSE(KlxWin_Status().Initialized());
}

TEST_F(StartupTest, ALibraryThatLacksOneName303) {
    EXPECT_EQ(Init(INCOMPLETE_STACK_LIBRARY), 303u);
    EXPECT_FALSE(KlxWin_Status().Initialized());
    EXPECT_EQ(KlxWin_Runner(), nullptr);
    EXPECT_TRUE(Seen.empty());
}

TEST_F(StartupTest, StartsRecordsVersionsAndRuns) {
    ASSERT_EQ(Init(SIMULATED_STACK_LIBRARY), 0u);
    ASSERT_GE(Seen.size(), 4u);
    EXPECT_EQ(Seen[0].Updated, suInitialized);
    EXPECT_TRUE(Seen[0].Initialized);
    EXPECT_EQ(Seen[1].Updated, suStackVersion);
    EXPECT_EQ(Seen[2].Updated, suDllVersion);
    EXPECT_EQ(Seen[3].Updated, suKlxWinVersion);
    EXPECT_EQ(Seen[3].KlxWinVersion, "1.0.0");
    const QRegularExpression version(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"));
    EXPECT_TRUE(version.match(Seen[3].StackVersion).hasMatch())
        << Seen[3].StackVersion.toStdString();
    EXPECT_TRUE(version.match(Seen[3].DllVersion).hasMatch());
    ASSERT_NE(KlxWin_Runner(), nullptr);

    // The runner pumps the simulated network: its devices join on the window thread.
    EXPECT_TRUE(WaitFor([] { return !KlxWin_Status().Status().Devices.empty(); }));

    // A second start is refused and keeps the first callback.
    const auto before = Seen.size();
    EXPECT_EQ(KlxWin_Init(kOwnKluid, true, nullptr), 304u);
    KlxWin_Status().SetError(5);
    EXPECT_GT(Seen.size(), before);
}

TEST_F(StartupTest, QuitsPromptlyWhileStepsRun) {
    ASSERT_EQ(Init(SIMULATED_STACK_LIBRARY), 0u);
    QTimer::singleShot(200, qApp, &QCoreApplication::quit);
    QElapsedTimer timer;
    timer.start();
    qApp->exec();
    EXPECT_TRUE(KlxWin_Runner()->isFinished());
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST_F(StartupTest, QuitsPromptlyWhileAModalBoxIsOpen) {
    ASSERT_EQ(Init(SIMULATED_STACK_LIBRARY), 0u);
    QTimer::singleShot(50, qApp, [] {
        QMessageBox box(QMessageBox::Information, "box", "open");
        QTimer::singleShot(100, qApp, &QCoreApplication::quit);
        box.exec();
    });
    qApp->exec();
    EXPECT_TRUE(KlxWin_Runner()->isFinished());
}

// RunnerStep against a recording runner and a clock the test moves.
class RunnerStepTest : public StartupTest {
  protected:
    void SetUp() override {
        StartupTest::SetUp();
        TKorvelComApi api;
        api.Runner = [](std::uint32_t ms) -> std::uint32_t {
            Passed().push_back(ms);
            if (ThrowNext()) {
                ThrowNext() = false;
                throw std::runtime_error("a handler failed");
            }
            return 0;
        };
        SetKorvelComApiForTest(api);
        Passed().clear();
        Runner = std::make_unique<TKlxWin_Thread>([this] { return NowNs; });
        Runner->Stop();  // the test makes the steps itself
    }
    static std::vector<std::uint32_t>& Passed() {
        static std::vector<std::uint32_t> passed;
        return passed;
    }
    static bool& ThrowNext() {
        static bool throwNext = false;
        return throwNext;
    }
    std::int64_t NowNs = 5'000'000'000;
    std::unique_ptr<TKlxWin_Thread> Runner;
};

TEST_F(RunnerStepTest, FractionsOfAMillisecondAreCarried) {
    for (int i = 0; i < 5; ++i) {
        NowNs += 400'000;  // 0.4 ms
        Runner->RunnerStep();
    }
    EXPECT_EQ(Passed(), (std::vector<std::uint32_t>{0, 0, 1, 0, 1}));

    // Uneven steps: the sum handed over is the whole time that passed, nothing lost or doubled.
    std::int64_t total = 5 * 400'000;
    for (std::int64_t step : {1'700'000, 123'456, 999'999, 3'000'001, 10, 2'500'000}) {
        NowNs += step;
        total += step;
        Runner->RunnerStep();
    }
    std::uint64_t sum = 0;
    for (auto ms : Passed()) sum += ms;
    EXPECT_EQ(sum, static_cast<std::uint64_t>(total / 1'000'000));
}

TEST_F(RunnerStepTest, AnExceptionBeepsOnceAndTheNextStepRuns) {
    ThrowNext() = true;
    NowNs += 3'000'000;
    Runner->RunnerStep();
    EXPECT_EQ(Beeps, 1);
    NowNs += 2'000'000;
    Runner->RunnerStep();
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(Passed(), (std::vector<std::uint32_t>{3, 2}));  // the failed step's time counted
}

}  // namespace

// The runner wakes on a fixed 1 ms grid; a late step moves the grid instead of being caught up.
TEST(RunnerGrid, KeepsItsPointsAndMovesToNowWhenLate) {
    using namespace std::chrono_literals;
    const TRunnerGrid::TClock::time_point start{10s};
    TRunnerGrid grid(start);
    // On time, however long the step and hand-off took: the next point of the grid.
    EXPECT_EQ(grid.Advance(start + 300us), start + 1ms);
    EXPECT_EQ(grid.Advance(start + 1ms + 999us), start + 2ms);
    // A stall of 5.5 ms: the next step comes at once, then the grid goes on from there.
    EXPECT_EQ(grid.Advance(start + 7500us), start + 7500us);
    EXPECT_EQ(grid.Advance(start + 7600us), start + 8500us);
}

// The thread itself keeps handing over time while the event loop runs.
TEST_F(RunnerStepTest, ThreadStepsOnTheWindowThreadUntilStopped) {
    std::int64_t clockNs = 0;
    Runner = std::make_unique<TKlxWin_Thread>([&clockNs] { return clockNs += 1'000'000; });
    EXPECT_TRUE(WaitFor([] { return Passed().size() >= 20; }));
    Runner->Stop();
    const auto steps = Passed().size();
    QCoreApplication::processEvents();
    EXPECT_EQ(Passed().size(), steps) << "no step after Stop";
}
