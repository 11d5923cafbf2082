// The few places where the library meets the operating system.
#pragma once

#include <QString>
#include <functional>

// A beep of the given frequency and duration (Windows); the platform's bell elsewhere.
void PlatformBeep(unsigned frequencyHz, unsigned durationMs);

// Replaces the beep, for tests that count beeps; an empty function restores the real one.
void SetPlatformBeepForTest(std::function<void(unsigned, unsigned)> beep);

// One line to the debugger's output channel (a logging category outside Windows).
void PlatformDebugOutput(const QString& text);

// The user's temporary folder, with its trailing separator.
QString PlatformTempFolder();
