// Writing a check to files: a CSV table for spreadsheets and a PDF report to print and sign.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class TCheckRun;
struct TCheckPoint;

// "<KLUID>_<yyyy-MM-dd>.<suffix>", or "QS540_<date>.<suffix>" while the KLUID is unknown.
QString DefaultReportFileName(const TCheckRun& run, const QDate& date, const QString& suffix);

// The header block (identity, choices, date, overall verdict) as label and value pairs, in the
// order both files show them.
QList<QPair<QString, QString>> ReportHeader(const TCheckRun& run, const QDateTime& created);

// The table's columns and one row per point; numbers with a full stop, whatever the locale.
QStringList ReportColumns();
QList<QStringList> ReportRows(const TCheckRun& run);
// "up", "down", or "zero" for the point that gives the error at zero.
QString PointDirectionText(const TCheckPoint& point);

// Each writes the whole file or nothing: the error text, empty on success.
QString WriteCheckCsv(const TCheckRun& run, const QDateTime& created, const QString& path);
QString WriteCheckPdf(const TCheckRun& run, const QDateTime& created, const QString& path);
