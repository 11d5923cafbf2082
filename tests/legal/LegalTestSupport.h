// Reading the legal display through its widgets, and a clock the tests move by hand.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>

#include "legal/LegalQS540.h"
#include "legal/LegalQS540Testing.h"

namespace legaltest {

inline constexpr std::uint32_t kScale = 0xC8010001;  // class 200, model 1, serial 1

inline std::atomic<std::int64_t> nowMs{0};
inline std::atomic<int> clockReads{0};

inline std::int64_t TestClock() {
    ++clockReads;
    return nowMs;
}

// Runs the event loop until the condition holds or five seconds have passed.
template <typename Condition>
bool WaitFor(Condition condition) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > 5000) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The top-level window with this object name, or null.
inline QWidget* Window(const char* objectName) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(objectName)) return w;
    }
    return nullptr;
}

inline QWidget* DisplayWindow() {
    return Window("LegalQS540Display");
}
inline QWidget* InfoWindow() {
    return Window("LegalQS540Info");
}

// Runs the event loop until the display has drawn the frame it has asked for, if any: values
// reach the labels at the next screen frame, not during the call that brings them.
inline bool FrameDrawn() {
    return WaitFor([] {
        QWidget* display = DisplayWindow();
        const auto* frame = display ? display->findChild<QTimer*>("frameTimer") : nullptr;
        return !frame || !frame->isActive();
    });
}

inline QLabel* Label(QWidget* window, const char* name) {
    FrameDrawn();
    return window ? window->findChild<QLabel*>(QLatin1String(name)) : nullptr;
}

// The label's text, or a marker that no expectation matches when the label is missing.
inline QString Text(QWidget* window, const char* name) {
    const QLabel* label = Label(window, name);
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

inline QString DisplayText(const char* name) {
    return Text(DisplayWindow(), name);
}

// An annunciator is lit when its label is enabled.
inline bool Lit(const char* name) {
    const QLabel* label = Label(DisplayWindow(), name);
    return label && label->isEnabled();
}

// The program's own call: owner 0, flags 0, digit size 4, shown, check every 50 ms.
inline bool InitAt(int x, int y, int show = 1, std::uintptr_t owner = 0) {
    return LegalQS540_Init(owner, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 4,
                           show, 50, 0, 0, 0, 0, 0);
}

// Splits the flag bits as the caller does: bit n is Fn.
inline void WriteData(std::uint32_t kluid, std::uint32_t v32, std::uint8_t flags,
                      std::uint16_t v16) {
    LegalQS540_WriteData(kluid, v32, flags & 0x01, flags & 0x02, flags & 0x04, flags & 0x08,
                         flags & 0x10, flags & 0x20, v16);
}

inline constexpr std::uint8_t kStable = 0x01, kZero = 0x02, kNet = 0x04, kOverload = 0x08,
                              kUnderload = 0x10, kValid = 0x20;

}  // namespace legaltest
