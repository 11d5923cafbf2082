// Program start: the main window, the hidden reference indicator window, the message loop.
// With --headless the whole program runs with no window on screen and reports on the console.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>

#include "app/EventLoop.h"
#include "app/Headless.h"
#include "app/IndicatorUnit.h"
#include "app/QS540CalibUnit.h"
#include "klxwin/KlxWinStatus.h"

int main(int argc, char** argv) {
    // Headless means no window on any screen, the legal display's included; --help and
    // --version need no screen either.
    if (NeedsNoScreen(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QuietenWindowSystemNotes();
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qs540-calibration"));
    QApplication::setApplicationVersion(QStringLiteral("1.2.0"));

    TStartOptions options;
    if (const int exitCode = ParseCommandLine(app, options); exitCode >= 0) return exitCode;

    KlxWin_Status();  // the status window exists before the application's own windows
    TFormMain formMain;
    TFormIndicator formIndicator(&formMain);
    formMain.FormIndicator = &formIndicator;
    if (options.Headless) return RunHeadless(app, formMain, options);
    formMain.show();
    ApplyStartOptions(formMain, options);
    return RunEventLoop(formMain);
}
