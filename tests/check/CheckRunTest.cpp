#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "check/CheckReport.h"
#include "check/CheckRun.h"

namespace {

const QDateTime kTime(QDate(2026, 12, 17), QTime(9, 30, 15, 250));

TCheckRun RunWithLoads(std::initializer_list<std::pair<double, double>> loadsAndWeights) {
    TCheckRun run;
    TScaleIdentity id;
    id.Kluid = QStringLiteral("200-002-1234");
    id.FirmwareChecksum = 0x5A3C;
    id.AdjustmentCounter = 17;
    id.Capacity = 3000;
    id.Division = 1;
    id.Unit = 0;
    run.SetIdentity(id);
    for (const auto& [load, weight] : loadsAndWeights) run.Add(kTime, load, weight, 1.0, false);
    return run;
}

TEST(CheckRun, ErrorsDirectionsAndVerdictsFollowThePointsAndTheChoices) {
    TCheckRun run =
        RunWithLoads({{0, 0.2}, {500, 500.5}, {2500, 2501.6}, {2500, 2501.4}, {1500, 1501.0}});
    const auto& p = run.Points();
    ASSERT_EQ(p.size(), 5u);
    const struct {
        TLoadDirection Direction;
        double Error;
        double Permissible;
        bool Pass;
    } expected[] = {
        {TLoadDirection::Increasing, 0.2, 0.5, true},
        {TLoadDirection::Increasing, 0.5, 0.5, true},  // an error at its limit passes
        {TLoadDirection::Increasing, 1.6, 1.5, false},
        {TLoadDirection::Increasing, 1.4, 1.5, true},  // same load: the direction stays
        {TLoadDirection::Decreasing, 1.0, 1.0, true},
    };
    for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i].Direction, expected[i].Direction) << i;
        EXPECT_NEAR(p[i].Error, expected[i].Error, 1e-9) << i;
        EXPECT_DOUBLE_EQ(p[i].Permissible, expected[i].Permissible) << i;
        EXPECT_EQ(p[i].Pass, expected[i].Pass) << i;
    }
    EXPECT_EQ(run.Verdict(), TOverallVerdict::Fail);

    // In service the limits double: the 1.6 passes now.
    run.SetChoices({TAccuracyClass::III, TVerification::InService});
    EXPECT_DOUBLE_EQ(run.Points()[2].Permissible, 3.0);
    EXPECT_EQ(run.Verdict(), TOverallVerdict::Pass);
}

TEST(CheckRun, TakeBackAndClear) {
    TCheckRun run = RunWithLoads({{0, 0}, {2500, 2502}});
    EXPECT_EQ(run.Verdict(), TOverallVerdict::Fail);
    EXPECT_TRUE(run.TakeBack());
    EXPECT_EQ(run.Verdict(), TOverallVerdict::Pass);
    EXPECT_EQ(run.LastLoad(), 0.0);
    run.Clear();
    EXPECT_EQ(run.Verdict(), TOverallVerdict::NoPoints);
    EXPECT_EQ(run.LastLoad(), std::nullopt);
    EXPECT_FALSE(run.TakeBack());
}

TEST(CheckReport, CsvHasTheHeaderBlockAndOneRowAPointWithFullStopsInAnyLocale) {
    QLocale::setDefault(QLocale(QLocale::German));
    const TCheckRun run = RunWithLoads({{500, 500.25}, {2500, 2498.3}});
    QTemporaryDir folder;
    const QString path = folder.filePath(DefaultReportFileName(run, kTime.date(), "csv"));
    EXPECT_TRUE(path.endsWith("/200-002-1234_2026-12-17.csv"));
    EXPECT_EQ(WriteCheckCsv(run, kTime, path), QString());
    QLocale::setDefault(QLocale::c());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
    for (const char* expected :
         {"KLUID,200-002-1234", "firmware checksum,0x5A3C", "adjustment counter,17", "Max,3000 kg",
          "e,1 kg", "accuracy class,III", "verification,initial verification",
          "overall verdict,fail"})
        EXPECT_TRUE(lines.contains(expected)) << expected;
    const qsizetype header =
        lines.indexOf("time,direction,load,weight,error,error_e,mpe_e,mpe,verdict,taken");
    ASSERT_GE(header, 1);
    EXPECT_EQ(lines[header - 1], "");
    EXPECT_EQ(lines[header + 1],
              "2026-12-17 09:30:15.250,up,500.0000,500.2500,0.2500,0.2500,0.5,0.5000,pass,"
              "automatic");
    EXPECT_EQ(lines[header + 2],
              "2026-12-17 09:30:15.250,up,2500.0000,2498.3000,-1.7000,-1.7000,1.5,1.5000,fail,"
              "automatic");
}

TEST(CheckReport, PdfIsAPdfAndAFileThatCannotBeWrittenSaysSo) {
    const TCheckRun run = RunWithLoads({{0, 0.1}, {1000, 1000.4}});
    QTemporaryDir folder;
    const QString path = folder.filePath("report.pdf");
    EXPECT_EQ(WriteCheckPdf(run, kTime, path), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.contains("/Type /Page\n") || bytes.contains("/Type /Page\r") ||
                bytes.contains("/Type /Page "));

    const QString nowhere = folder.filePath("no/such/folder/report");
    EXPECT_FALSE(WriteCheckCsv(run, kTime, nowhere + ".csv").isEmpty());
    EXPECT_FALSE(WriteCheckPdf(run, kTime, nowhere + ".pdf").isEmpty());
}

}  // namespace
