#include "legal/DisplayWindow.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace legalqs540 {

namespace {

// Dark face with bright segments, as a weighing indicator's vacuum fluorescent display. A dark
// annunciator is a disabled label.
constexpr const char* kStyle = R"(
    legalqs540--DisplayWindow { background: #0d1410; }
    QLabel { color: #6cf0a0; }
    QLabel:disabled { color: #1f3a2a; }
    QLabel#stable, QLabel#zero, QLabel#net {
        border: 1px solid #2c4a38; border-radius: 3px; padding: 1px 6px; font-weight: bold;
    }
    QLabel#validity { color: #ffffff; background: #c0202a; font-weight: bold; padding: 1px 6px; }
    QLabel#validity[valid="true"] { background: transparent; }
    QLabel#capacity, QLabel#division, QLabel#adjustmentCounter, QLabel#firmwareChecksum {
        color: #a8c8b4;
    }
)";

// Room for a sign and this many digits keeps the window from jumping as the weight changes.
constexpr int kReservedDigits = 7;

// What stands in the digits' place while there is no valid weight.
constexpr int kDashes = 4;

}  // namespace

DisplayWindow::DisplayWindow(QWidget* owner, const DisplayOptions& options)
    : QWidget(owner, Qt::Tool | (options.stayOnTop ? Qt::WindowStaysOnTopHint : Qt::Widget)),
      timer_(new QTimer(this)),
      frameTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("LegalQS540Display"));
    setWindowTitle(QStringLiteral("LegalQS540"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromLatin1(kStyle));

    auto* annunciators = new QHBoxLayout;
    stable_ = AddAnnunciator(QStringLiteral("STABLE"), "stable");
    zero_ = AddAnnunciator(QStringLiteral("\u2192 0 \u2190"), "zero");
    net_ = AddAnnunciator(QStringLiteral("NET"), "net");
    validity_ = new QLabel(this);
    validity_->setObjectName(QStringLiteral("validity"));
    annunciators->addWidget(stable_);
    annunciators->addWidget(zero_);
    annunciators->addWidget(net_);
    annunciators->addStretch();
    annunciators->addWidget(validity_);

    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(options.digitHeightPx);
    digits.setBold(true);
    weight_ = new QLabel(this);
    weight_->setObjectName(QStringLiteral("weight"));
    weight_->setFont(digits);
    weight_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    weight_->setMinimumWidth(
        QFontMetrics(digits).horizontalAdvance(QString(kReservedDigits + 1, QLatin1Char('8'))));

    QFont unitFont = font();
    unitFont.setPixelSize(std::max(12, options.digitHeightPx / 2));
    unitFont.setBold(true);
    unit_ = new QLabel(this);
    unit_->setObjectName(QStringLiteral("unit"));
    unit_->setFont(unitFont);
    unit_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    unit_->setMinimumWidth(QFontMetrics(unitFont).horizontalAdvance(QStringLiteral("kg ")));

    // The digits are always the gross weight; net mode adds tare and net in the row below.
    auto* gross = new QLabel(QStringLiteral("B/G"), this);
    gross->setObjectName(QStringLiteral("grossMarker"));
    gross->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* weightRow = new QHBoxLayout;
    weightRow->addWidget(gross);
    weightRow->addWidget(weight_, 1);
    weightRow->addWidget(unit_);

    tare_ = new QLabel(this);
    tare_->setObjectName(QStringLiteral("tare"));
    netWeight_ = new QLabel(this);
    netWeight_->setObjectName(QStringLiteral("netWeight"));
    QFont tareFont = font();
    tareFont.setPixelSize(std::max(12, options.digitHeightPx * 3 / 8));
    tare_->setFont(tareFont);
    netWeight_->setFont(tareFont);
    // Keep the row's height while it is empty, so the window does not jump in and out of net mode.
    tare_->setMinimumHeight(tare_->fontMetrics().height());
    auto* tareRow = new QHBoxLayout;
    tareRow->addWidget(tare_);
    tareRow->addStretch();
    tareRow->addWidget(netWeight_);

    auto makeDataLabel = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    capacity_ = makeDataLabel("capacity");
    division_ = makeDataLabel("division");
    adjustmentCounter_ = makeDataLabel("adjustmentCounter");
    firmwareChecksum_ = makeDataLabel("firmwareChecksum");
    auto* dataRow = new QHBoxLayout;
    dataRow->addWidget(capacity_);
    dataRow->addSpacing(16);
    dataRow->addWidget(division_);
    dataRow->addStretch();
    dataRow->addWidget(adjustmentCounter_);
    dataRow->addSpacing(16);
    dataRow->addWidget(firmwareChecksum_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addLayout(annunciators);
    layout->addLayout(weightRow);
    layout->addLayout(tareRow);
    layout->addLayout(dataRow);
    // Wide enough for the usual texts from the start, so the window keeps its size as they arrive.
    setMinimumWidth(480);

    timer_->setInterval(options.checkPeriodMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (tick_) tick_();
    });
    timer_->start();

    frameTimer_->setObjectName(QStringLiteral("frameTimer"));
    frameTimer_->setSingleShot(true);
    frameTimer_->setTimerType(Qt::PreciseTimer);
    connect(frameTimer_, &QTimer::timeout, this, [this] {
        lastFrame_.start();
        if (frame_) frame_();
    });
}

void DisplayWindow::RequestFrame() {
    if (frameTimer_->isActive()) return;
    const QScreen* shownOn = screen();
    const qreal rateHz = shownOn && shownOn->refreshRate() > 0 ? shownOn->refreshRate() : 60.0;
    const qint64 periodMs = std::clamp<qint64>(qRound64(1000.0 / rateHz), 1, 50);
    const qint64 sinceLast = lastFrame_.isValid() ? lastFrame_.elapsed() : periodMs;
    frameTimer_->start(static_cast<int>(std::max<qint64>(0, periodMs - sinceLast)));
}

QLabel* DisplayWindow::AddAnnunciator(const QString& text, const char* name) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    return label;
}

void DisplayWindow::Render(const ScaleValues& values, std::optional<std::int64_t> nowMs) {
    const QString unit = UnitText(values.unit);
    const PeriodicalWeight* w =
        values.weight && IsFresh(*values.weight, nowMs) ? &*values.weight : nullptr;
    const bool valid = w && w->valid && !w->overload && !w->underload;

    QString weightText;
    if (w && w->overload) {
        weightText = QStringLiteral("OVERLOAD");
    } else if (w && w->underload) {
        weightText = QStringLiteral("UNDERLOAD");
    } else if (valid) {
        weightText = QString::number(w->gross);
    } else {
        weightText = QString(kDashes, QLatin1Char('-'));
    }
    weight_->setText(weightText);
    unit_->setText(unit);

    stable_->setEnabled(w && w->stable);
    zero_->setEnabled(w && w->centreOfZero);
    net_->setEnabled(w && w->net);
    validity_->setText(valid ? QString() : QStringLiteral("NOT VALID"));
    if (validity_->property("valid").toBool() != valid) {
        validity_->setProperty("valid", valid);
        validity_->style()->unpolish(validity_);
        validity_->style()->polish(validity_);
    }

    tare_->setText(w && w->net ? QStringLiteral("T %1 %2").arg(w->tare).arg(unit) : QString());
    netWeight_->setText(
        valid && w->net ? QStringLiteral("N %1 %2").arg(std::int64_t{w->gross} - w->tare).arg(unit)
                        : QString());

    const QString unknown = QStringLiteral("----");
    capacity_->setText(QStringLiteral("Max %1 %2")
                           .arg(values.capacity ? QString::number(*values.capacity) : unknown)
                           .arg(unit));
    division_->setText(QStringLiteral("e = %1 %2")
                           .arg(values.division ? QString::number(*values.division) : unknown)
                           .arg(unit));
    adjustmentCounter_->setText(
        QStringLiteral("Adj. counter %1")
            .arg(values.adjustmentCounter ? QString::number(*values.adjustmentCounter) : unknown));
    firmwareChecksum_->setText(QStringLiteral("FW checksum %1")
                                   .arg(values.firmwareChecksum
                                            ? FirmwareChecksumText(*values.firmwareChecksum)
                                            : unknown));
}

}  // namespace legalqs540
