// Runs a program as a user would from a terminal and keeps what it printed and how it ended.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

struct TRun {
    int ExitCode = -1;  // -1: did not end within the time; -2: crashed
    QString Out;
    QString Err;
};

// childModifier, when given, runs in the child before the program starts (limits, signals).
inline TRun RunProcess(const QString& path, const QStringList& arguments,
                       const QProcessEnvironment& environment,
                       const std::function<void()>& childModifier = {}) {
    QProcess program;
    program.setProcessEnvironment(environment);
    if (childModifier) program.setChildProcessModifier(childModifier);
    program.start(path, arguments);
    TRun run;
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.ExitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
    run.Out = QString::fromLocal8Bit(program.readAllStandardOutput());
    run.Err = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}
