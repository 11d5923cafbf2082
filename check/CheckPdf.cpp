#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "check/CheckReport.h"
#include "check/CheckRun.h"

namespace {

QString Number(double value) {
    return QString::number(value, 'g', 6);
}

// Draws the report in millimetres on A4 pages.
class TReportPainter {
  public:
    TReportPainter(QPdfWriter& writer, QPainter& painter) : FWriter(writer), FPainter(painter) {
        const double dotsPerMm = writer.resolution() / 25.4;
        FPainter.scale(dotsPerMm, dotsPerMm);
        const QSizeF page = writer.pageLayout().paintRect(QPageLayout::Millimeter).size();
        FWidth = page.width();
        FHeight = page.height();
    }

    double Width() const { return FWidth; }
    double Y = 0;

    void Font(double points, bool bold = false) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setStyleHint(QFont::SansSerif);
        // Text is drawn in tenths of a millimetre (see Text), so the size is given in them.
        font.setPixelSize(std::max(1, int(std::lround(points * 25.4 / 72 * 10))));
        font.setBold(bold);
        FPainter.setFont(font);
        FLineMm = points * 25.4 / 72 * 1.35;
    }
    // Text at x (mm) on the current line, then optionally on to the next line.
    void Text(double x, const QString& text, bool newLine = true, double width = 0,
              Qt::Alignment align = Qt::AlignLeft) {
        FPainter.save();
        FPainter.scale(0.1, 0.1);  // fonts are sized in tenths of a millimetre
        const QRectF box(x * 10, Y * 10, (width > 0 ? width : FWidth - x) * 10, FLineMm * 10);
        FPainter.drawText(box, int(align | Qt::AlignVCenter), text);
        FPainter.restore();
        if (newLine) Y += FLineMm;
    }
    // Text at x (mm), wrapped at words to the page's right edge; Y moves below it.
    void Paragraph(double x, const QString& text) {
        FPainter.save();
        FPainter.scale(0.1, 0.1);
        const QRectF box(x * 10, Y * 10, (FWidth - x) * 10, FHeight * 10);
        QRectF used;
        FPainter.drawText(box, int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), text, &used);
        FPainter.restore();
        Y += std::max(FLineMm, used.height() / 10 + (FLineMm - FLineMm / 1.35));
    }
    void NewLine() { Y += FLineMm; }
    double LineHeight() const { return FLineMm; }
    // A new page when `needed` mm do not fit on this one.
    void Room(double needed) {
        if (Y + needed <= FHeight) return;
        FWriter.newPage();
        Y = 0;
    }
    QPainter& Painter() { return FPainter; }

  private:
    QPdfWriter& FWriter;
    QPainter& FPainter;
    double FWidth = 180;
    double FHeight = 270;
    double FLineMm = 5;
};

// E in divisions against L, the permissible band drawn as steps.
void DrawPlot(TReportPainter& report, const TCheckRun& run, double height) {
    QPainter& p = report.Painter();
    const double left = 15, top = report.Y, width = report.Width() - 20;
    const auto& points = run.Points();
    const TScaleIdentity& id = run.Identity();
    // The band only where the law gives a limit: from Min to Max.
    const auto minimum = run.MinimumLoad();
    const auto maximum = run.MaximumLoad();
    const double division =
        id.Division ? double(*id.Division) : (points.empty() ? 1.0 : points.front().Division);

    double loadMax = id.Capacity ? double(*id.Capacity) : 0.0;
    double loadMin = 0;
    double errorMax = 0;
    for (const TCheckPoint& point : points) {
        loadMax = std::max(loadMax, point.Load);
        loadMin = std::min(loadMin, point.Load);
        errorMax = std::max(errorMax, std::fabs(point.JudgedDivisions));
    }
    if (loadMax <= loadMin) loadMax = loadMin + 10 * division;
    const TCheckChoices& choices = run.Choices();
    errorMax = std::max(
        errorMax, MaximumPermissibleError(choices.Class, choices.Verification, loadMax / division));
    errorMax = std::ceil(errorMax * 1.2 * 2) / 2;

    const auto x = [&](double load) {
        return left + (load - loadMin) / (loadMax - loadMin) * width;
    };
    const auto y = [&](double e) { return top + height / 2 - e / errorMax * (height / 2); };

    p.save();
    QPen frame(Qt::black, 0.2);
    p.setPen(frame);
    p.drawRect(QRectF(left, top, width, height));
    p.setPen(QPen(Qt::gray, 0.1, Qt::DashLine));
    p.drawLine(QPointF(left, y(0)), QPointF(left + width, y(0)));

    // The band: the limit is constant between band edges, so sample finely and draw steps.
    QPainterPath upper, lower;
    const int steps = 600;
    const double bandFrom = minimum ? std::max(*minimum, loadMin) : loadMax;
    const double bandTo = maximum ? std::min(*maximum, loadMax) : loadMax;
    for (int i = 0; i <= steps && bandFrom < bandTo; ++i) {
        const double load = bandFrom + (bandTo - bandFrom) * i / steps;
        const double mpe =
            MaximumPermissibleError(choices.Class, choices.Verification, load / division);
        const QPointF up(x(load), y(mpe)), down(x(load), y(-mpe));
        if (i == 0) {
            upper.moveTo(up);
            lower.moveTo(down);
        } else {
            upper.lineTo(QPointF(up.x(), upper.currentPosition().y()));
            upper.lineTo(up);
            lower.lineTo(QPointF(down.x(), lower.currentPosition().y()));
            lower.lineTo(down);
        }
    }
    p.setPen(QPen(QColor(0, 0, 160), 0.4));
    p.drawPath(upper);
    p.drawPath(lower);

    for (const TCheckPoint& point : points) {
        const QPointF at(x(point.Load), y(point.JudgedDivisions));
        if (point.Verdict != TPointVerdict::Pass && point.Verdict != TPointVerdict::Fail) {
            p.setPen(QPen(Qt::gray, 0.4));
            p.drawRect(QRectF(at - QPointF(0.9, 0.9), QSizeF(1.8, 1.8)));
        } else if (point.Verdict == TPointVerdict::Pass) {
            p.setPen(QPen(QColor(0, 128, 0), 0.4));
            p.drawEllipse(at, 1.0, 1.0);
        } else {
            p.setPen(QPen(QColor(200, 0, 0), 0.5));
            p.drawLine(at + QPointF(-1.2, -1.2), at + QPointF(1.2, 1.2));
            p.drawLine(at + QPointF(-1.2, 1.2), at + QPointF(1.2, -1.2));
        }
    }
    p.restore();

    // Axis labels.
    const double saved = report.Y;
    report.Font(7);
    for (const double e : {errorMax, 0.0, -errorMax}) {
        report.Y = y(e) - report.LineHeight() / 2;
        report.Text(0, Number(e), false, left - 1, Qt::AlignRight);
    }
    report.Y = top + height + 0.5;
    report.Text(left - 5, Number(loadMin), false, 10, Qt::AlignCenter);
    report.Text(left + width - 5, Number(loadMax), false, 10, Qt::AlignCenter);
    report.Text(
        left,
        QStringLiteral("Ec / e (E / e before E0) against L (%1); the band: maximum permissible "
                       "error from Min to Max; squares: no limit")
            .arg(UnitText(id.Unit)),
        false, width, Qt::AlignCenter);
    report.Y = saved + height + report.LineHeight() + 5;
}

}  // namespace

QString WriteCheckPdf(const TCheckRun& run, const QDateTime& created, const QString& path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setTitle(QStringLiteral("QS 540 calibration check"));
    writer.setCreator(QStringLiteral("QS 540 Calibration"));
    QPainter painter;
    if (!painter.begin(&writer)) return QStringLiteral("cannot write %1").arg(path);
    TReportPainter report(writer, painter);

    report.Font(16, true);
    report.Text(0, QStringLiteral("QS 540 calibration check"));
    report.NewLine();
    report.Font(10);
    const auto header = ReportHeader(run, created);
    for (const auto& [label, value] : header) {
        if (label == QLatin1String("check") || label == QLatin1String("overall verdict")) continue;
        report.Text(0, label, false);
        report.Paragraph(45, value);
    }
    report.NewLine();
    report.Font(14, true);
    report.Text(0, QStringLiteral("overall verdict: ") + OverallVerdictText(run.Verdict()));
    report.NewLine();

    DrawPlot(report, run, 70);

    // The table; the header repeats on every page.
    const QStringList columns = ReportColumns();
    const double widths[] = {13, 11, 15, 16, 13, 12, 15, 16, 10, 12, 33, 13};
    const auto row = [&](const QStringList& cells, bool bold) {
        report.Font(7, bold);
        report.Room(report.LineHeight());
        double x = 0;
        for (int i = 0; i < cells.size() && i < int(std::size(widths)); ++i) {
            report.Text(x, cells[i], false, widths[i] - 1,
                        i >= 2 && i <= 9 ? Qt::AlignRight : Qt::AlignLeft);
            x += widths[i];
        }
        report.NewLine();
    };
    row(columns, true);
    for (QStringList cells : ReportRows(run)) {
        cells[0] = cells[0].mid(11, 8);  // the time of day; the date is in the header
        if (report.Y + report.LineHeight() >
            writer.pageLayout().paintRect(QPageLayout::Millimeter).height()) {
            writer.newPage();
            report.Y = 0;
            row(columns, true);
        }
        row(cells, false);
    }
    if (!painter.end()) return QStringLiteral("cannot write %1").arg(path);
    return {};
}
