// A Qt-only program, none of the project's code: a worker thread posts a function to the main
// thread's event loop and waits on a semaphore that the function releases, once a millisecond,
// as the stack runner hands its step over. Built with the thread sanitizer, it shows the reports
// that tests/tsan/qt.supp suppresses: Qt itself is not instrumented, so the sanitizer does not see
// the locking inside the posted-event queue and the semaphore, and takes the hand-off for a race.
//
//   qt_tsan_handoff               runs with whatever TSAN_OPTIONS say (reports expected)
//   TSAN_OPTIONS=suppressions=tests/tsan/qt.supp qt_tsan_handoff   (no report expected)
#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

constexpr int Steps = 1000;
int StepsRun = 0;  // only the main thread touches it

class Worker : public QThread {
  public:
    explicit Worker(QObject* target) : Target(target) {}

  protected:
    void run() override {
        for (int i = 0; i < Steps && !isInterruptionRequested(); ++i) {
            // Shared with the posted function, which may outlive a wait that gives up.
            auto done = std::make_shared<QSemaphore>();
            QMetaObject::invokeMethod(
                Target,
                [done] {
                    ++StepsRun;
                    done->release();
                },
                Qt::QueuedConnection);
            while (!done->tryAcquire(1, 10))
                if (isInterruptionRequested()) return;
            if (i % 2) msleep(1);  // both with the main thread asleep and awake
        }
    }

  private:
    QObject* Target;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QObject target;
    Worker worker(&target);
    QTimer tick;  // wakes the loop below now and then, whatever happens
    tick.start(100);
    worker.start();
    QTimer::singleShot(10000, &app, [&] { worker.requestInterruption(); });
    // Half the steps with the main thread polling its queue (as a test that waits by condition
    // does), half with it asleep in its event loop until a post wakes it.
    while (!worker.isFinished())
        QCoreApplication::processEvents(StepsRun < Steps / 2 ? QEventLoop::AllEvents
                                                             : QEventLoop::WaitForMoreEvents);
    worker.wait();
    std::printf("%d of %d steps handed over\n", StepsRun, Steps);
    return StepsRun == Steps ? 0 : 1;
}
