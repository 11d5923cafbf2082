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

namespace {

constexpr int Steps = 1000;
int StepsRun = 0;  // only the main thread touches it

class Worker : public QThread {
  public:
    explicit Worker(QObject* target) : Target(target) {}

  protected:
    void run() override {
        QSemaphore done;
        for (int i = 0; i < Steps && !isInterruptionRequested(); ++i) {
            QMetaObject::invokeMethod(
                Target,
                [&done] {
                    ++StepsRun;
                    done.release();
                },
                Qt::QueuedConnection);
            while (!done.tryAcquire(1, 10))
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
    QObject::connect(&worker, &QThread::finished, &app, &QCoreApplication::quit);
    worker.start();
    QTimer::singleShot(10000, &app, [&] { worker.requestInterruption(); });
    app.exec();
    worker.wait();
    std::printf("%d of %d steps handed over\n", StepsRun, Steps);
    return StepsRun == Steps ? 0 : 1;
}
