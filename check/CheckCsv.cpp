#include <QSaveFile>

#include "check/CheckReport.h"
#include "check/CheckRun.h"

namespace {

// A field that holds a separator, a quote or a line break goes in quotes, quotes doubled.
QString CsvField(QString text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    text.replace(QLatin1String("\""), QLatin1String("\"\""));
    return u'"' + text + u'"';
}

QString CsvLine(const QStringList& fields) {
    QStringList quoted;
    for (const QString& field : fields) quoted << CsvField(field);
    return quoted.join(u',') + QLatin1String("\r\n");
}

}  // namespace

QString WriteCheckCsv(const TCheckRun& run, const QDateTime& created, const QString& path) {
    QString text;
    for (const auto& [label, value] : ReportHeader(run, created)) text += CsvLine({label, value});
    text += QLatin1String("\r\n");
    text += CsvLine(ReportColumns());
    for (const QStringList& row : ReportRows(run)) text += CsvLine(row);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) return file.errorString();
    return {};
}
