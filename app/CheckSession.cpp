#include "app/CheckSession.h"

#include <QLabel>

#include "app/IndicatorUnit.h"
#include "app/QS540CalibUnit.h"

TCheckSession::TCheckSession(TFormMain& formMain, TFormIndicator& formIndicator, QObject* parent)
    : QObject(parent), FFormMain(formMain), FFormIndicator(formIndicator) {
    FElapsed.start();
    FClock = [this] { return FElapsed.elapsed(); };
    connect(&formMain, &TFormMain::WeightPolled, this, [this] { FRule.PollSent(Now()); });
    connect(&formMain, &TFormMain::WeightRead, this, &TCheckSession::OnWeight);
    connect(&formMain, &TFormMain::ScaleStability, this,
            [this](bool stable) { FRule.Stability(Now(), stable); });
    connect(&formIndicator, &TFormIndicator::ReadingReceived, this, &TCheckSession::OnReference);
}

const TCheckRun& TCheckSession::Run() {
    FRun.SetIdentity(FFormMain.Identity);
    return FRun;
}

void TCheckSession::SetChoices(const TCheckChoices& choices) {
    FRun.SetChoices(choices);
    emit Changed();
}

void TCheckSession::SetAutomatic(bool on) {
    FRule.SetAutomatic(on);
}

void TCheckSession::Capture() {
    FRule.RequestCapture();
    emit Notice(QStringLiteral("capture: taken with the next weight"));
}

void TCheckSession::TakeBack() {
    if (!FRun.TakeBack()) return;
    FRule.SetLastLoad(FRun.LastLoad());
    emit Changed();
}

void TCheckSession::Clear() {
    FRun.Clear();
    FRule.SetLastLoad(std::nullopt);
    emit Changed();
}

void TCheckSession::OnReference(double reading) {
    FRule.Reference(Now(), reading);
}

void TCheckSession::OnWeight(float value, bool ok) {
    // A reference that is not current (panel emptied, or no valid reply for a while) holds no
    // reading any more, whatever the rule's own record of reply times says.
    if (FFormIndicator.CurrentReading().isEmpty()) FRule.ReferenceLost();
    // The scale's identity arrives once after discovery; the window shows it when it comes.
    if (!(FRun.Identity() == FFormMain.Identity)) {
        FRun.SetIdentity(FFormMain.Identity);
        emit Changed();
    }
    const auto& division = FFormMain.Identity.Division;
    FRule.SetDivision(division ? double(*division) : 0.0);
    const TPointDecision decision =
        FRule.Weight(Now(), ok ? std::optional<double>(value) : std::nullopt);
    if (decision.Kind == TPointDecision::Refuse) {
        emit Notice(QStringLiteral("no point taken: ") + decision.Reason);
        return;
    }
    if (decision.Kind != TPointDecision::Take) return;
    const TCheckPoint& point = FRun.Add(QDateTime::currentDateTime(), decision.Load,
                                        decision.Weight, *division, decision.Manual);
    FRule.SetLastLoad(point.Load);
    emit Notice(QStringLiteral("point taken at %1").arg(point.Load));
    emit Changed();
}
