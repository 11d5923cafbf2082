// SIGTERM, SIGINT (Ctrl+C) and SIGHUP, delivered as a Qt signal on the window thread: the
// handler only writes the signal's number to a pipe, whose reading end the event loop watches.
// The program then ends as it does at its time-out, with what it measured written out.
#pragma once

#include <QObject>

class QSocketNotifier;

class TTerminationSignals : public QObject {
    Q_OBJECT
  public:
    // Installs the handlers; one object per program.
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;

    // The signal received, 0 before one came.
    int Received() const { return FReceived; }

    // The exit code after a signal: 128 + its number, as a shell reports it.
    static int ExitCode(int signal) { return 128 + signal; }

  signals:
    void Terminate(int signal);

  private:
    QSocketNotifier* FNotifier = nullptr;
    int FReceived = 0;
};
