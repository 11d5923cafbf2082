// The C entry points and the one display they drive.

#include "legal/LegalQS540.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <chrono>

#include "legal/DisplayWindow.h"
#include "legal/Identification.h"
#include "legal/InfoDialog.h"
#include "legal/LegalQS540Testing.h"
#include "legal/ScaleValues.h"

namespace legalqs540 {

namespace {

std::int64_t SteadyClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Widgets may only be touched on the application's own thread, and only while it exists.
bool OnWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

class LegalDisplay {
  public:
    bool Init(std::uintptr_t ownerWindow, std::int32_t flags, int x, int y, std::int32_t digitSize,
              bool show, std::int32_t checkPeriodMs) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !OnWindowThread()) {
            return false;
        }
        OwnIdentification();
        if (!display_) {
            DisplayOptions options;
            options.stayOnTop = (flags & LEGALQS540_STAY_ON_TOP) != 0;
            options.digitHeightPx = 12 * std::clamp(digitSize, 1, 8);
            options.checkPeriodMs = checkPeriodMs == 0 ? 50 : std::clamp(checkPeriodMs, 10, 1000);
            display_ = new DisplayWindow(OwnerWidget(ownerWindow), options);
            display_->SetTick([this] { Changed(); });
            display_->SetFrame([this] { Refresh(); });
            CloseWindowsWhenTheApplicationQuits();
            display_->move(x, y);
            Refresh();
            if (show) display_->show();
        } else {
            display_->move(x, y);
        }
        return true;
    }

    // Each writer runs this with the scale's KLUID; false means the value is not ours to show.
    bool Accept(std::uint32_t kluid) {
        if (kluid == 0) return false;
        if (QCoreApplication::instance() && !OnWindowThread()) return false;
        if (!values_.kluid) values_.kluid = kluid;
        return *values_.kluid == kluid;
    }

    template <typename Update>
    void Write(std::uint32_t kluid, Update update) {
        if (!Accept(kluid)) return;
        update(values_);
        Changed();
    }

    // The weight is stored and dated at once, so its age counts from its arrival however
    // late the next frame comes.
    void WriteData(std::uint32_t kluid, PeriodicalWeight weight) {
        if (!Accept(kluid)) return;
        weight.receivedAtMs = Now();
        values_.weight = weight;
        Changed();
    }

    void ShowInfo() {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !OnWindowThread()) {
            return;
        }
        if (!info_) {
            // Owned by the program's window, like the display, but not by the display: the
            // identification keeps the platform's ordinary look.
            info_ = new InfoDialog(display_ ? display_->parentWidget() : nullptr);
            CloseWindowsWhenTheApplicationQuits();
        }
        Refresh();
        info_->show();
        info_->raise();
        info_->activateWindow();
    }

    void SetClock(LegalQS540Testing_Clock clock) { clock_ = clock; }

    void Reset() {
        DeleteWindows();
        values_ = {};
    }

  private:
    std::optional<std::int64_t> Now() const {
        try {
            return clock_ ? clock_() : SteadyClockMs();
        } catch (...) {
            return std::nullopt;  // judged stale: a weight of unknown age is not shown
        }
    }

    // The values changed or time went on: the windows show it at the display's next frame.
    void Changed() {
        if (display_)
            display_->RequestFrame();
        else
            Refresh();
    }

    void Refresh() {
        if (display_) display_->Render(values_, Now());
        if (info_) info_->Render(OwnIdentification(), values_);
    }

    static QWidget* OwnerWidget(std::uintptr_t ownerWindow) {
        if (ownerWindow == 0) return nullptr;
        QWidget* owner = QWidget::find(static_cast<WId>(ownerWindow));
        return owner ? owner->window() : nullptr;
    }

    // Top-level widgets outlive QApplication unless someone deletes them; do it while Qt is
    // still up.
    void CloseWindowsWhenTheApplicationQuits() {
        QCoreApplication* app = QCoreApplication::instance();
        if (connectedApp_ == app) return;
        connectedApp_ = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { DeleteWindows(); });
    }

    void DeleteWindows() {
        delete info_.data();
        delete display_.data();
    }

    ScaleValues values_;
    LegalQS540Testing_Clock clock_ = nullptr;
    QPointer<DisplayWindow> display_;
    QPointer<InfoDialog> info_;
    QPointer<QCoreApplication> connectedApp_;
};

LegalDisplay& TheDisplay() {
    static LegalDisplay display;
    return display;
}

// Runs one entry point's body; nothing it throws reaches the caller.
template <typename Result, typename Body>
Result Guarded(Result failed, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

template <typename Body>
void Guarded(Body body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace

}  // namespace legalqs540

using legalqs540::Guarded;
using legalqs540::TheDisplay;

extern "C" {

bool LEGALQS540_CALL LegalQS540_Init(uintptr_t ownerWindow, int32_t flags, int16_t x, int16_t y,
                                     int32_t digitSize, int32_t show, int32_t checkPeriodMs,
                                     int32_t, int32_t, int32_t, int32_t, int32_t) noexcept {
    return Guarded(false, [&] {
        return TheDisplay().Init(ownerWindow, flags, x, y, digitSize, show != 0, checkPeriodMs);
    });
}

void LEGALQS540_CALL LegalQS540_WriteAdjustmentCounter(uint32_t kluid, uint32_t value) noexcept {
    Guarded([&] { TheDisplay().Write(kluid, [&](auto& v) { v.adjustmentCounter = value; }); });
}

void LEGALQS540_CALL LegalQS540_WriteUnit(uint32_t kluid, uint8_t value) noexcept {
    Guarded([&] { TheDisplay().Write(kluid, [&](auto& v) { v.unit = value; }); });
}

void LEGALQS540_CALL LegalQS540_WriteDivision(uint32_t kluid, uint8_t value) noexcept {
    Guarded([&] { TheDisplay().Write(kluid, [&](auto& v) { v.division = value; }); });
}

void LEGALQS540_CALL LegalQS540_WriteCapacity(uint32_t kluid, uint32_t value) noexcept {
    Guarded([&] { TheDisplay().Write(kluid, [&](auto& v) { v.capacity = value; }); });
}

void LEGALQS540_CALL LegalQS540_WriteChecksum(uint32_t kluid, uint16_t value) noexcept {
    Guarded([&] { TheDisplay().Write(kluid, [&](auto& v) { v.firmwareChecksum = value; }); });
}

void LEGALQS540_CALL LegalQS540_WriteData(uint32_t kluid, uint32_t v32, bool f0, bool f1, bool f2,
                                          bool f3, bool f4, bool f5, uint16_t v16) noexcept {
    Guarded([&] {
        legalqs540::PeriodicalWeight weight;
        // The bit patterns are two's complement values.
        weight.gross = static_cast<int32_t>(v32);
        weight.tare = static_cast<int16_t>(v16);
        weight.stable = f0;
        weight.centreOfZero = f1;
        weight.net = f2;
        weight.overload = f3;
        weight.underload = f4;
        weight.valid = f5;
        TheDisplay().WriteData(kluid, weight);
    });
}

void LEGALQS540_CALL LegalQS540_ShowInfo(void) noexcept {
    Guarded([] { TheDisplay().ShowInfo(); });
}

void LEGALQS540_CALL LegalQS540Testing_SetClock(LegalQS540Testing_Clock clock) noexcept {
    Guarded([&] { TheDisplay().SetClock(clock); });
}

void LEGALQS540_CALL LegalQS540Testing_Reset(void) noexcept {
    Guarded([] { TheDisplay().Reset(); });
}

}  // extern "C"
