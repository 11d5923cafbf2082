// A calibration check as it runs: takes the main window's weights and polls, the scale's stable
// flag and the reference indicator's readings, lets the rule decide, and keeps the run's table.
// Used by the check window and by the headless mode alike.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>

#include "check/CheckRun.h"
#include "check/PointRule.h"

class TFormIndicator;
class TFormMain;

class TCheckSession : public QObject {
    Q_OBJECT
  public:
    TCheckSession(TFormMain& formMain, TFormIndicator& formIndicator, QObject* parent = nullptr);

    // The run with the scale's identity as it is known now.
    const TCheckRun& Run();
    void SetChoices(const TCheckChoices& choices);
    void SetAutomatic(bool on);
    bool Automatic() const { return FRule.Automatic(); }

    // The user's capture: taken with the next weight that answers a poll.
    void Capture();
    bool CapturePending() const { return FRule.CapturePending(); }
    void TakeBack();
    void Clear();

    // Tests drive the rule's clock; by default a monotonic clock in ms.
    void SetClockForTest(std::function<qint64()> clock) { FClock = std::move(clock); }

  signals:
    // The table or the verdict changed.
    void Changed();
    // Something the user should read: a capture refused, a point taken.
    void Notice(const QString& text);

  private:
    void OnWeight(float value, bool ok);
    void OnReference(double reading);
    qint64 Now() const { return FClock(); }

    TFormMain& FFormMain;
    TFormIndicator& FFormIndicator;
    TPointRule FRule;
    TCheckRun FRun;
    QElapsedTimer FElapsed;
    std::function<qint64()> FClock;
};
