// A Qt-only program, none of the project's code: a worker thread posts an event to an object of
// the main thread and waits on a semaphore that the object's event handler releases, once a
// millisecond, as the stack runner hands its step over; the handler queues work for the main
// thread itself too, as queued signals do. Built with the thread sanitizer, it shows the reports
// that tests/tsan/qt.supp suppresses: Qt itself is not instrumented, so the sanitizer does not see
// the locking inside the posted-event queue and the semaphore, and takes the hand-off for a race.
//
//   qt_tsan_handoff               runs with whatever TSAN_OPTIONS say (reports expected)
//   TSAN_OPTIONS=suppressions=tests/tsan/qt.supp qt_tsan_handoff   (no report expected)
//   ... qt_tsan_handoff --own-race   the worker also writes a field after posting that the handler
//                                    reads: a real race, which the suppressions must not hide
#include <QCoreApplication>
#include <QEvent>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

constexpr int Steps = 1000;
const auto StepType = static_cast<QEvent::Type>(QEvent::registerEventType());
const auto ChatterType = static_cast<QEvent::Type>(QEvent::registerEventType());

class Receiver : public QObject {
  public:
    QSemaphore Done;
    int StepsRun = 0;   // only the main thread touches it
    int Unguarded = 0;  // with --own-race, written by the worker while the handler reads it
    int LastSeen = 0;

  protected:
    bool event(QEvent* e) override {
        if (e->type() == ChatterType) return true;
        if (e->type() != StepType) return QObject::event(e);
        // Both threads append to the main thread's event list, so Qt moves its block now and then.
        for (int i = 0; i < 4; ++i) QCoreApplication::postEvent(this, new QEvent(ChatterType));
        LastSeen = Unguarded;
        ++StepsRun;
        Done.release();
        return true;
    }
};

class Worker : public QThread {
  public:
    Worker(Receiver* target, bool ownRace) : Target(target), OwnRace(ownRace) {}

  protected:
    void run() override {
        for (int i = 0; i < Steps && !isInterruptionRequested(); ++i) {
            QCoreApplication::postEvent(Target, new QEvent(StepType));
            if (OwnRace) Target->Unguarded = i;
            while (!Target->Done.tryAcquire(1, 10))
                if (isInterruptionRequested()) return;
            if (i % 2) msleep(1);  // both with the main thread asleep and awake
        }
    }

  private:
    Receiver* Target;
    bool OwnRace;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Receiver target;
    Worker worker(&target, argc > 1 && std::strcmp(argv[1], "--own-race") == 0);
    QTimer tick;  // wakes the loop below now and then, whatever happens
    tick.start(100);
    worker.start();
    QTimer::singleShot(10000, &app, [&] { worker.requestInterruption(); });
    // Half the steps with the main thread polling its queue (as a test that waits by condition
    // does), half with it asleep in its event loop until a post wakes it.
    while (!worker.isFinished())
        QCoreApplication::processEvents(
            target.StepsRun < Steps / 2 ? QEventLoop::AllEvents : QEventLoop::WaitForMoreEvents);
    worker.wait();
    std::printf("%d of %d steps handed over\n", target.StepsRun, Steps);
    return target.StepsRun == Steps ? 0 : 1;
}
