// A desktop for the tests that must see windows as a person does: an X server in memory (Xvfb)
// on a display number it picks itself, with a small window manager (openbox) that frames,
// minimises and closes windows as a real desktop does.
#pragma once

#include <sys/types.h>
#include <QString>
#include <QStringList>
#include <functional>

class TVirtualDesktop {
  public:
    ~TVirtualDesktop() { Stop(); }

    // Starts both on a screen of the given size ("1280x1024x24") and waits until the window
    // manager runs, trying up to three times. False, with Error() saying why, when they cannot
    // start.
    bool Start(const QString& screen = QStringLiteral("1280x1024x24"));
    void Stop();

    bool Running() const { return FWindowManager > 0; }
    QString Display() const { return FDisplay; }
    QString Error() const { return FError; }

  private:
    bool StartOnce();
    bool WindowManagerReady() const;

    QString FScreen;
    pid_t FServer = -1;
    pid_t FWindowManager = -1;
    QString FDisplay;
    QString FError;
};

// The one desktop of the test program (started by its main).
TVirtualDesktop& Desktop();

// Runs a tool of the desktop (xprop, xdotool, wmctrl) on its display; its standard output, or
// an empty string when it failed.
QString RunDesktopTool(const QString& program, const QStringList& arguments);

// Runs the event loop until the condition holds or the time is up; whether it holds.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

// Skips the test when no desktop could be started, saying why.
#define REQUIRE_DESKTOP()                                                                        \
    do {                                                                                         \
        if (!Desktop().Running())                                                                \
            GTEST_SKIP() << "Xvfb with openbox could not start ("                                \
                         << Desktop().Error().toStdString() << "): window manager case not run"; \
    } while (false)
