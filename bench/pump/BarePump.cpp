// The reference: a bare Qt pump with the program's hand-off (a thread that sleeps to the next
// point of the 1 ms grid, posts a step to the main thread and waits for it) and an empty step
// that only counts the elapsed milliseconds as the program's runner does. Its main thread runs
// a widget application's event loop, as the program's window thread does, with no window.
//   bare_pump <seconds>   (the report goes to the file PUMP_REPORT names)
#include <QApplication>
#include <QEvent>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "PumpStats.h"
#include "klxwin/KlxWinRunnerClock.h"

namespace {

class Pump : public QThread {
  public:
    Pump() : lastNs_(pump::MonotonicNs()) {}
    pump::StepLog Log;

    void Stop() {
        requestInterruption();
        wait();
    }

  protected:
    void run() override {
        const TRunnerTimerPrecision precision;
        TRunnerGrid grid;
        while (!isInterruptionRequested()) {
            QCoreApplication::postEvent(&receiver_, new QEvent(StepType()));
            while (!done_.tryAcquire(1, 10))
                if (isInterruptionRequested()) return;
            SleepUntil(grid.Advance());
        }
    }

  private:
    class Receiver : public QObject {
      public:
        explicit Receiver(Pump* pump) : pump_(pump) {}
        bool event(QEvent* e) override {
            if (e->type() != StepType()) return QObject::event(e);
            pump_->EmptyStep();
            pump_->done_.release();
            return true;
        }

      private:
        Pump* pump_;
    };

    static QEvent::Type StepType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    void EmptyStep() {
        const std::int64_t now = pump::MonotonicNs();
        const auto ms = static_cast<std::uint32_t>((now - lastNs_) / 1'000'000);
        lastNs_ += std::int64_t{ms} * 1'000'000;
        Log.Step(now, ms);
    }

    std::int64_t lastNs_;
    QSemaphore done_;
    Receiver receiver_{this};
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    Pump pump;
    pump.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    pump.Stop();

    const char* path = std::getenv("PUMP_REPORT");
    std::FILE* out = path ? std::fopen(path, "w") : stdout;
    if (!out) return 1;
    std::fputc('{', out);
    pump.Log.WriteMembers(out);
    std::fputs("}\n", out);
    if (out != stdout) std::fclose(out);
    return 0;
}
