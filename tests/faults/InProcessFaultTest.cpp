// Faults whose outcome depends on the event loop or on a handler of the program, run with the
// whole program in-process against the simulated network.
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <stdexcept>

#include "../app/AppFixture.h"

namespace {

using InProcessFault = AppFixture;

// A handler that throws costs one beep and that one event; the weights go on.
TEST_F(InProcessFault, AHandlerThatThrowsCostsOneEventAndOneBeep) {
    Start();
    Advance(1500);  // both devices joined, the scale configured
    ASSERT_EQ(Closed, 0);
    const auto original = Form->QS540_WeightUnrounded->OnReadConfirmation;
    bool thrown = false;
    Form->QS540_WeightUnrounded->OnReadConfirmation = [&](auto... arguments) {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("a handler failed");
        }
        original(arguments...);
    };
    KorvelSim_SetLoad(0, 321.0);
    Form->TimerWeightUnroundedTimer();
    Advance(50);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(Beeps, 1);
    Form->TimerWeightUnroundedTimer();
    Advance(50);
    EXPECT_EQ(Clipboard(), "321");  // the next read was shown
    KorvelSim_SetLoad(0, 654.0);
    Advance(500);
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(Closed, 0);
    EXPECT_EQ(Legal("weight"), "654");  // periodical weights went on too
}

// Real boxes that stay open until the application quits, with the real runner and timers.
class QuitFault : public AppFixture {
  protected:
    class TOpenBoxes : public TMessageBoxes {
      public:
        explicit TOpenBoxes(int& open) : FOpen(open) {}
        void Show(QWidget* parent, const TMessage& message) override {
            QMessageBox box(QMessageBox::Critical, message.Caption, message.Text, QMessageBox::Ok,
                            parent);
            ++FOpen;
            box.exec();
            --FOpen;
        }

      private:
        int& FOpen;
    };

    // Starts with the runner running, quits `quitAfterMs` later through the main window's
    // close, and returns how long the event loop took to end after that.
    qint64 RunAndQuit(const char* scenario, int quitAfterMs, int& boxesOpenAtQuit) {
        SetMessageBoxes(std::make_unique<TOpenBoxes>(OpenBoxes));
        EXPECT_EQ(KorvelSim_LoadScenario(scenario), 0u) << KorvelSim_LastScenarioError();
        Form = std::make_unique<TFormMain>();
        Indicator = std::make_unique<TFormIndicator>(Form.get());
        Form->FormIndicator = Indicator.get();
        QElapsedTimer sinceQuit;
        QTimer::singleShot(0, Form.get(), [this] { Form->show(); });
        QTimer::singleShot(quitAfterMs, qApp, [&] {
            boxesOpenAtQuit = OpenBoxes;
            sinceQuit.start();
            Form->close();
        });
        // A loop that did not end is stopped here so that the test can fail rather than hang.
        QTimer::singleShot(quitAfterMs + 10000, qApp, [] { QCoreApplication::exit(99); });
        const int code = qApp->exec();
        EXPECT_NE(code, 99) << "the event loop did not end";
        return sinceQuit.elapsed();
    }

    int OpenBoxes = 0;
};

TEST_F(QuitFault, QuittingWhileAModalBoxIsOpenEndsWithinASecond) {
    int boxesOpen = 0;
    // Every weight read is refused from 1.5 s on: an error box opens and stays.
    const qint64 ms = RunAndQuit(R"({"devices": [{"kluid": "100-001-1", "join_ms": 100},
        {"kluid": "200-002-7", "join_ms": 300}],
        "faults": [{"kind": "read", "index": 41, "subindex": 3, "action": "refuse",
                    "code": 30, "from_ms": 1500}]})",
                                 3000, boxesOpen);
    EXPECT_GE(boxesOpen, 1) << "no box was open when the program was closed";
    EXPECT_LT(ms, 1000);
    ASSERT_NE(KlxWin_Runner(), nullptr);
    EXPECT_TRUE(KlxWin_Runner()->isFinished());
}

TEST_F(QuitFault, QuittingWhileTransfersArePendingEndsWithinASecond) {
    int boxesOpen = 0;
    // From 1 s on the scale answers nothing: reads wait for their 2 s time-out.
    const qint64 ms = RunAndQuit(R"({"devices": [{"kluid": "100-001-1", "join_ms": 100},
        {"kluid": "200-002-7", "join_ms": 300}],
        "faults": [{"action": "silent", "from_ms": 1000}]})",
                                 2200, boxesOpen);
    EXPECT_LT(ms, 1000);
    ASSERT_NE(KlxWin_Runner(), nullptr);
    EXPECT_TRUE(KlxWin_Runner()->isFinished());
    // Requests were in flight when it closed.
    TKorvelSimRecord last{};
    ASSERT_GT(KorvelSim_GetRecordCount(), 0u);
    KorvelSim_GetRecord(KorvelSim_GetRecordCount() - 1, &last);
    EXPECT_GT(last.TimeMs + 2000, static_cast<std::uint32_t>(KorvelSim_Now()));
}

}  // namespace
