// The program run as a user runs it, headless, with a temp folder, a ports folder and a scenario
// of the test's own; what it printed, how it ended and how much processor time it took.
#pragma once

#include <sys/resource.h>
#include <sys/time.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

struct TProgramRun {
    int ExitCode = -1;  // -1: did not end in time; -2: crashed
    QStringList Out;    // standard output, one entry per line
    QString Err;
    qint64 WallMs = 0;
    qint64 CpuMs = 0;  // user and system time of the program

    // Lines that are a weight, with or without a reference reading after a TAB.
    int WeightLines() const {
        static const QRegularExpression weight(QStringLiteral("^-?\\d+(\\t.*)?$"));
        int count = 0;
        for (const QString& line : Out) count += weight.match(line).hasMatch() ? 1 : 0;
        return count;
    }
    int ErrLinesWith(const QString& text) const {
        int count = 0;
        for (const QString& line : Err.split(u'\n')) count += line.contains(text) ? 1 : 0;
        return count;
    }
};

class TProgramSetup {
  public:
    TProgramSetup() {
        Tmp = Root.filePath(QStringLiteral("tmp"));
        Ports = Root.filePath(QStringLiteral("ports"));
        QDir().mkpath(Tmp);
        QDir().mkpath(Ports);
        Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Environment.insert(QStringLiteral("TMPDIR"), Tmp);
        Environment.insert(QStringLiteral("QS540_PORTS_DIR"), Ports);
        Environment.remove(QStringLiteral("KORVELCOM_LIBRARY"));
        Environment.remove(QStringLiteral("KORVELCOM_SCENARIO"));
    }

    // Writes a scenario file and names it for the program.
    void Scenario(const QByteArray& json) {
        const QString path = Root.filePath(QStringLiteral("scenario.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(json);
        Environment.insert(QStringLiteral("KORVELCOM_SCENARIO"), path);
    }

    // Runs the program; started() is called once it runs, and is given the process.
    TProgramRun Run(const QStringList& arguments, int limitMs,
                    const std::function<void(QProcess&)>& started = {}) {
        QProcess program;
        program.setProcessEnvironment(Environment);
        program.setWorkingDirectory(WorkingDirectory.isEmpty() ? Root.path() : WorkingDirectory);
        if (ChildModifier) program.setChildProcessModifier(ChildModifier);
        rusage before{};
        getrusage(RUSAGE_CHILDREN, &before);
        QElapsedTimer timer;
        timer.start();
        program.start(QStringLiteral(QS540_PROGRAM), arguments);
        TProgramRun run;
        if (!program.waitForStarted(10000)) return run;
        if (started) started(program);
        // waitForFinished() is false for a program that already ended.
        if (program.state() != QProcess::NotRunning && !program.waitForFinished(limitMs)) {
            program.kill();
            program.waitForFinished();
            run.WallMs = timer.elapsed();
            run.Err = QString::fromLocal8Bit(program.readAllStandardError());
            return run;
        }
        run.WallMs = timer.elapsed();
        rusage after{};
        getrusage(RUSAGE_CHILDREN, &after);
        const auto ms = [](const timeval& t) { return t.tv_sec * 1000 + t.tv_usec / 1000; };
        run.CpuMs =
            ms(after.ru_utime) - ms(before.ru_utime) + ms(after.ru_stime) - ms(before.ru_stime);
        run.ExitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
        run.Out = QString::fromLocal8Bit(program.readAllStandardOutput())
                      .split(u'\n', Qt::SkipEmptyParts);
        run.Err = QString::fromLocal8Bit(program.readAllStandardError());
        return run;
    }

    QTemporaryDir Root;
    QString Tmp;
    QString Ports;
    QString WorkingDirectory;
    QProcessEnvironment Environment;
    std::function<void()> ChildModifier;
};

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
