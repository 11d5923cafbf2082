#include "check/CheckReport.h"

#include "check/CheckRun.h"

namespace {

QString Number(double value, int decimals) {
    // Full stop and no grouping, whatever the locale; no "-0.0000".
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith(u'-') && text.mid(1).toDouble() == 0.0) text.remove(0, 1);
    return text;
}

template <class T>
QString Optional(const std::optional<T>& value, const QString& format = {}) {
    if (!value) return QStringLiteral("unknown");
    if (!format.isEmpty()) return format.arg(*value);
    return QString::number(*value);
}

}  // namespace

QString DefaultReportFileName(const TCheckRun& run, const QDate& date, const QString& suffix) {
    const QString kluid =
        run.Identity().Kluid.isEmpty() ? QStringLiteral("QS540") : run.Identity().Kluid;
    return kluid + u'_' + date.toString(QStringLiteral("yyyy-MM-dd")) + u'.' + suffix;
}

QList<QPair<QString, QString>> ReportHeader(const TCheckRun& run, const QDateTime& created) {
    const TScaleIdentity& id = run.Identity();
    const QString unit = UnitText(id.Unit);
    QString checksum = QStringLiteral("unknown");
    if (id.FirmwareChecksum)
        checksum = QStringLiteral("0x") +
                   QString::number(*id.FirmwareChecksum, 16).toUpper().rightJustified(4, u'0');
    const QString noVerdict = run.NoVerdictReason();
    const auto minimum = run.MinimumLoad();
    const TCheckPoint* zero = run.ZeroPoint();
    QString zeroSetting = QStringLiteral("not taken");
    if (zero)
        zeroSetting =
            QStringLiteral("E0 = %1 %2 (%3 e) %4 the limit of %5 e: %6")
                .arg(Number(zero->Error, 4), unit, Number(zero->ErrorDivisions, 3),
                     zero->Verdict == TPointVerdict::Pass ? QStringLiteral("within")
                                                          : QStringLiteral("outside"),
                     Number(kZeroSettingDivisions, 2),
                     zero->Verdict == TPointVerdict::Pass ? QStringLiteral("pass")
                                                          : QStringLiteral("zero-setting failed"));
    QList<QPair<QString, QString>> header{
        {QStringLiteral("check"), QStringLiteral("QS 540 calibration check")},
        {QStringLiteral("date"), created.toString(Qt::ISODate)},
        {QStringLiteral("started"),
         run.Started.isValid() ? run.Started.toString(Qt::ISODate) : QStringLiteral("unknown")},
        {QStringLiteral("KLUID"), id.Kluid.isEmpty() ? QStringLiteral("unknown") : id.Kluid},
        {QStringLiteral("firmware checksum"), checksum},
        {QStringLiteral("adjustment counter"), Optional(id.AdjustmentCounter)},
        {QStringLiteral("Max"), Optional(id.Capacity) + u' ' + unit},
        {QStringLiteral("Min"),
         minimum ? Number(*minimum, 0) + u' ' + unit : QStringLiteral("unknown")},
        {QStringLiteral("e"), Optional(id.Division) + u' ' + unit},
        {QStringLiteral("unit"), unit},
        {QStringLiteral("accuracy class"), AccuracyClassText(run.Choices().Class)},
        {QStringLiteral("verification"), VerificationText(run.Choices().Verification)},
        {QStringLiteral("method"),
         QStringLiteral("E = I - L from the scale's unrounded weight (no change-point weights); "
                        "Ec = E - E0 is judged where E0 is known")},
        {QStringLiteral("limits"),
         QStringLiteral("MPE between Min and Max only; an error equal to its limit within the "
                        "weight's own 32-bit float resolution counts as at the limit")},
        {QStringLiteral("zero"), zeroSetting},
        {QStringLiteral("points"), QString::number(run.Points().size())},
        {QStringLiteral("overall verdict"), OverallVerdictText(run.Verdict())},
    };
    if (!noVerdict.isEmpty()) header.append({QStringLiteral("no verdict"), noVerdict});
    return header;
}

QStringList ReportColumns() {
    return {QStringLiteral("time"),      QStringLiteral("direction"),   QStringLiteral("load"),
            QStringLiteral("weight"),    QStringLiteral("error"),       QStringLiteral("error_e"),
            QStringLiteral("corrected"), QStringLiteral("corrected_e"), QStringLiteral("mpe_e"),
            QStringLiteral("mpe"),       QStringLiteral("verdict"),     QStringLiteral("taken")};
}

QString PointDirectionText(const TCheckPoint& point) {
    return point.IsZero ? QStringLiteral("zero") : LoadDirectionText(point.Direction);
}

QList<QStringList> ReportRows(const TCheckRun& run) {
    QList<QStringList> rows;
    for (const TCheckPoint& p : run.Points()) {
        const bool limited = p.Verdict == TPointVerdict::Pass || p.Verdict == TPointVerdict::Fail;
        rows.append({p.Time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                     PointDirectionText(p), Number(p.Load, 4), Number(p.Weight, 4),
                     Number(p.Error, 4), Number(p.ErrorDivisions, 4),
                     p.Corrected ? Number(*p.Corrected, 4) : QString(),
                     p.Corrected ? Number(*p.Corrected / p.Division, 4) : QString(),
                     limited ? Number(p.Permissible, 2) : QString(),
                     limited ? Number(p.Permissible * p.Division, 4) : QString(),
                     PointVerdictText(p.Verdict),
                     p.Manual ? QStringLiteral("capture") : QStringLiteral("automatic")});
    }
    return rows;
}
