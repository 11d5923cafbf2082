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
    return {
        {QStringLiteral("check"), QStringLiteral("QS 540 calibration check")},
        {QStringLiteral("date"), created.toString(Qt::ISODate)},
        {QStringLiteral("KLUID"), id.Kluid.isEmpty() ? QStringLiteral("unknown") : id.Kluid},
        {QStringLiteral("firmware checksum"), checksum},
        {QStringLiteral("adjustment counter"), Optional(id.AdjustmentCounter)},
        {QStringLiteral("Max"), Optional(id.Capacity) + u' ' + unit},
        {QStringLiteral("e"), Optional(id.Division) + u' ' + unit},
        {QStringLiteral("unit"), unit},
        {QStringLiteral("accuracy class"), AccuracyClassText(run.Choices().Class)},
        {QStringLiteral("verification"), VerificationText(run.Choices().Verification)},
        {QStringLiteral("points"), QString::number(run.Points().size())},
        {QStringLiteral("overall verdict"), OverallVerdictText(run.Verdict())},
    };
}

QStringList ReportColumns() {
    return {QStringLiteral("time"),   QStringLiteral("direction"), QStringLiteral("load"),
            QStringLiteral("weight"), QStringLiteral("error"),     QStringLiteral("error_e"),
            QStringLiteral("mpe_e"),  QStringLiteral("mpe"),       QStringLiteral("verdict"),
            QStringLiteral("taken")};
}

QList<QStringList> ReportRows(const TCheckRun& run) {
    QList<QStringList> rows;
    for (const TCheckPoint& p : run.Points()) {
        rows.append({p.Time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                     LoadDirectionText(p.Direction), Number(p.Load, 4), Number(p.Weight, 4),
                     Number(p.Error, 4), Number(p.ErrorDivisions, 4), Number(p.Permissible, 1),
                     Number(p.Permissible * p.Division, 4),
                     p.Pass ? QStringLiteral("pass") : QStringLiteral("fail"),
                     p.Manual ? QStringLiteral("capture") : QStringLiteral("automatic")});
    }
    return rows;
}
