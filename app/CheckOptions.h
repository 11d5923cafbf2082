// The calibration check's command-line options and the headless check: points taken
// automatically during the run, the files written at its end.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "check/CheckRun.h"

class QCommandLineParser;
class TCheckSession;
class TFormMain;

struct TCheckOptions {
    QString CsvFile;        // --check-csv
    QString PdfFile;        // --check-pdf
    QString XlsxFile;       // --check-xlsx
    TCheckChoices Choices;  // --class, --in-service
    bool Wanted() const { return !CsvFile.isEmpty() || !PdfFile.isEmpty() || !XlsxFile.isEmpty(); }
};

void AddCheckOptions(QCommandLineParser& parser);
// The error text for a bad value, empty when all is well.
QString ReadCheckOptions(const QCommandLineParser& parser, TCheckOptions& options);

using TConsoleLine = std::function<void(const QString&)>;

// A session that takes points during a headless run, or none when no file is asked for. Its
// notices go to `say`.
std::unique_ptr<TCheckSession> StartHeadlessCheck(TFormMain& formMain, const TCheckOptions& options,
                                                  const TConsoleLine& say);
// Writes the files asked for; says what was written or why not. The run's exit code does not
// depend on it.
void FinishHeadlessCheck(TCheckSession& session, const TCheckOptions& options,
                         const TConsoleLine& say);
