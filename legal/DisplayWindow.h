// The legal display's window: the weight in large digits with its unit and annunciators, and
// the scale's metrological data below it.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "legal/ScaleValues.h"

class QLabel;
class QTimer;

namespace legalqs540 {

struct DisplayOptions {
    bool stayOnTop = false;
    int digitHeightPx = 48;
    int checkPeriodMs = 50;
};

class DisplayWindow : public QWidget {
    Q_OBJECT
  public:
    // owner: the program's window this one belongs to, or null for a free-standing window.
    DisplayWindow(QWidget* owner, const DisplayOptions& options);

    // Called on every tick of the staleness check; the owner of the values redraws from there.
    void SetTick(std::function<void()> tick) { tick_ = std::move(tick); }

    // Called for each frame that RequestFrame asks for; the owner of the values renders there.
    void SetFrame(std::function<void()> frame) { frame_ = std::move(frame); }

    // Asks for a frame at the screen's next refresh: values may arrive every millisecond, but
    // laying out the labels more often than the screen shows them is wasted. Requests before
    // the frame has come make one frame.
    void RequestFrame();

    void Render(const ScaleValues& values, std::optional<std::int64_t> nowMs);

  private:
    QLabel* AddAnnunciator(const QString& text, const char* name);

    std::function<void()> tick_;
    std::function<void()> frame_;
    QTimer* timer_;
    QTimer* frameTimer_;
    QElapsedTimer lastFrame_;
    QLabel* stable_;
    QLabel* zero_;
    QLabel* net_;
    QLabel* validity_;
    QLabel* weight_;
    QLabel* unit_;
    QLabel* tare_;
    QLabel* netWeight_;
    QLabel* capacity_;
    QLabel* division_;
    QLabel* adjustmentCounter_;
    QLabel* firmwareChecksum_;
};

}  // namespace legalqs540
