#include "klxwin/KlxWinPlatform.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

Q_LOGGING_CATEGORY(lcDebugOutput, "qs540.debug")

std::function<void(unsigned, unsigned)>& BeepOverride() {
    static std::function<void(unsigned, unsigned)> beep;
    return beep;
}

}  // namespace

void PlatformBeep(unsigned frequencyHz, unsigned durationMs) {
    if (BeepOverride()) return BeepOverride()(frequencyHz, durationMs);
#ifdef Q_OS_WIN
    ::Beep(frequencyHz, durationMs);
#else
    QApplication::beep();
#endif
}

void SetPlatformBeepForTest(std::function<void(unsigned, unsigned)> beep) {
    BeepOverride() = std::move(beep);
}

void PlatformDebugOutput(const QString& text) {
#ifdef Q_OS_WIN
    ::OutputDebugStringW(reinterpret_cast<const wchar_t*>(text.utf16()));
#else
    qCDebug(lcDebugOutput).noquote() << text;
#endif
}

QString PlatformTempFolder() {
    return QDir::toNativeSeparators(QDir::tempPath() + QDir::separator());
}
