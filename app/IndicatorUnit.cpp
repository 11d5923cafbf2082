#include "app/IndicatorUnit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>

#include "app/MessageBoxes.h"
#include "app/PortDiagnosis.h"
#include "app/SerialPorts.h"
#include "klxwin/KlxWinConvert.h"

namespace {

// The reply pattern depends only on the locale's decimal separator (which tests change), so it
// is built again only when that changes, not for every reply. White space at either end
// (a line feed after the carriage return, for one) is a blank.
const QRegularExpression& ReplyPattern(const QString& decimalPoint) {
    thread_local QString builtFor;
    thread_local QRegularExpression pattern;
    if (pattern.pattern().isEmpty() || builtFor != decimalPoint) {
        const QString separator = QRegularExpression::escape(decimalPoint);
        pattern = QRegularExpression(QStringLiteral("^\\s*([+-]?(?:\\d+(?:%1\\d*)?|%1\\d+)"
                                                    "(?:[eE][+-]?\\d+)?)\\s*$")
                                         .arg(separator));
        builtFor = decimalPoint;
    }
    return pattern;
}

// For a number in C notation that does not fit a double: whether it is too small (it then reads
// as 0) rather than too large. The decimal order of its first significant digit decides.
bool IsBelowTheSmallestDouble(const QString& number) {
    const qsizetype e = number.indexOf(QRegularExpression(QStringLiteral("[eE]")));
    QString mantissa = number.left(e < 0 ? number.size() : e);
    qint64 exponent = 0;
    if (e >= 0) {
        QString digits = number.mid(e + 1);
        const bool negative = digits.startsWith(u'-');
        if (negative || digits.startsWith(u'+')) digits.remove(0, 1);
        while (digits.size() > 1 && digits.startsWith(u'0')) digits.remove(0, 1);
        // An exponent this long is beyond any double either way: only its sign matters.
        const qint64 size = digits.size() > 12 ? 1'000'000'000'000 : digits.toLongLong();
        exponent = negative ? -size : size;
    }
    if (mantissa.startsWith(u'+') || mantissa.startsWith(u'-')) mantissa.remove(0, 1);
    const qsizetype point = mantissa.indexOf(u'.');
    const QString whole = mantissa.left(point < 0 ? mantissa.size() : point);
    const QString fraction = point < 0 ? QString() : mantissa.mid(point + 1);
    qint64 order = 0;
    if (const qsizetype first = whole.indexOf(QRegularExpression(QStringLiteral("[1-9]")));
        first >= 0) {
        order = whole.size() - first - 1;
    } else {
        const qsizetype firstInFraction =
            fraction.indexOf(QRegularExpression(QStringLiteral("[1-9]")));
        if (firstInFraction < 0) return true;  // all zeros
        order = -(firstInFraction + 1);
    }
    return order + exponent < 0;
}

}  // namespace

std::optional<double> ConvertIndicatorReply(const QString& reply) {
    const QLocale locale;
    const auto match = ReplyPattern(locale.decimalPoint()).match(reply);
    if (!match.hasMatch()) return std::nullopt;
    QString text = match.captured(1);
    text.replace(locale.decimalPoint(), QStringLiteral("."));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (ok) return value;
    // Out of range: a reading too small for a double is 0, one too large is no reading.
    if (IsBelowTheSmallestDouble(text)) return 0.0;
    return std::nullopt;
}

std::optional<QString> IndicatorPanelText(const QString& reply) {
    const auto value = ConvertIndicatorReply(reply);
    if (!value) return std::nullopt;
    return FloatToFixedText(*value, reply.contains(u'.') ? 1 : 0);
}

TFormIndicator::TFormIndicator(QWidget* mainWindow)
    : ComDataPacket([this](const QString& packet) { ComDataPacketPacket(packet); }),
      FMainWindow(mainWindow) {
    setObjectName(QStringLiteral("FormIndicator"));
    setWindowTitle(QStringLiteral("UTILCELL SWIFT"));
    // A tool window without buttons: only the main window's check box hides it.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(473, 114);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    PanelWeight = new QLabel(QStringLiteral("88888.8"), this);
    PanelWeight->setObjectName(QStringLiteral("PanelWeight"));
    PanelWeight->setGeometry(8, 8, 345, 98);
    PanelWeight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PanelWeight->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelWeight->setAutoFillBackground(true);
    QPalette palette = PanelWeight->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::red);
    PanelWeight->setPalette(palette);
    QFont panelFont(QStringLiteral("Arial"));
    panelFont.setBold(true);
    panelFont.setPixelSize(93);
    PanelWeight->setFont(panelFont);

    ButtonZero = new QPushButton(QStringLiteral("zero"), this);
    ButtonZero->setObjectName(QStringLiteral("ButtonZero"));
    ButtonZero->setGeometry(360, 8, 105, 25);

    GroupBoxCom = new QGroupBox(QStringLiteral("serial port"), this);
    GroupBoxCom->setObjectName(QStringLiteral("GroupBoxCom"));
    GroupBoxCom->setGeometry(360, 57, 105, 49);
    ComboBoxCom = new QComboBox(GroupBoxCom);
    ComboBoxCom->setObjectName(QStringLiteral("ComboBoxCom"));
    ComboBoxCom->setGeometry(8, 18, 89, 21);
    FillPortList(*ComboBoxCom);

    TimerGetWeight.setInterval(500);
    connect(&TimerGetWeight, &QTimer::timeout, this, &TFormIndicator::TimerGetWeightTimer);
    connect(ButtonZero, &QPushButton::clicked, this, &TFormIndicator::ButtonZeroClick);
    connect(ComboBoxCom, &QComboBox::activated, this, &TFormIndicator::ComboBoxComChange);
    connect(&ComPort, &QIODevice::readyRead, this,
            [this] { ComDataPacket.Feed(ComPort.readAll()); });
    connect(&ComPort, &QSerialPort::errorOccurred, this, &TFormIndicator::PortError);

    // An old reading stays on the panel, greyed, and is no reference any more.
    connect(&Freshness, &TReadingFreshness::CurrentChanged, this, [this](bool current) {
        QPalette shown = PanelWeight->palette();
        shown.setColor(QPalette::WindowText,
                       current || PanelWeight->text().isEmpty() ? Qt::red : Qt::darkGray);
        PanelWeight->setPalette(shown);
    });

    // FormCreate
    ClearReading();
}

// Only the program's own showing and hiding count: a window manager that minimises and restores
// the window sends spontaneous events, which must neither reset it nor stop its polling.
void TFormIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TFormIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) FormHide();
}

void TFormIndicator::closeEvent(QCloseEvent* event) {
    // A close by the window manager (Alt+F4) hides the window as unticking "indicator" would.
    QWidget::closeEvent(event);
    if (event->isAccepted()) emit ClosedByWindowManager();
}

void TFormIndicator::FormShow() {
    // Above the main window, 10 pixels apart, centred on it; not clipped to the screen.
    const QRect main = FMainWindow->frameGeometry();
    const QRect own = frameGeometry();
    move(main.left() + main.width() / 2 - own.width() / 2, main.top() - own.height() - 10);
    ClearReading();
    ComboBoxCom->setCurrentIndex(0);  // an open port stays open
    ComDataPacket.SetEndMarker('\r');
}

void TFormIndicator::FormHide() {
    TimerGetWeight.stop();
    ClearReading();
}

void TFormIndicator::ComboBoxComChange(int index) {
    ComPort.close();
    ComDataPacket.Clear();
    TimerGetWeight.stop();
    ClearReading();
    if (index <= 0) return;
    constexpr TSerialSettings kIndicatorLine{19200, QSerialPort::Data8, QSerialPort::NoParity,
                                             QSerialPort::OneStop};
    if (OpenSerialPort(ComPort, ComboBoxCom->itemText(index), kIndicatorLine,
                       QIODevice::ReadWrite)) {
        TimerGetWeight.start();
        return;
    }
    ReportSerialPortFailure(ComboBoxCom->itemText(index), ComPort);
    ComboBoxCom->setCurrentIndex(0);
    MessageBoxes().Show(this, SerialPortUnavailableMessage());
}

void TFormIndicator::TimerGetWeightTimer() {
    if (ComboBoxCom->currentText() == ComboBoxCom->itemText(0)) return;
    Send("P\r");
    if (ComPort.isOpen()) emit PollSent();
}

void TFormIndicator::ButtonZeroClick() {
    Send("Z\r");
}

void TFormIndicator::Send(const char* command) {
    // A write to a port that is not open, or whose device went away, fails without a word.
    if (ComPort.isOpen()) ComPort.write(command);
}

void TFormIndicator::ComDataPacketPacket(const QString& Str) {
    // A reply that does not convert leaves the panel as it was, and lets its reading age.
    const auto text = IndicatorPanelText(Str);
    if (!text) {
        emit ReplyNotRead(Str);
        return;
    }
    PanelWeight->setText(*text);
    Freshness.Renew();
    emit ReadingReceived(*ConvertIndicatorReply(Str));
}

QString TFormIndicator::CurrentReading() const {
    return Freshness.IsCurrent() ? PanelWeight->text() : QString();
}

void TFormIndicator::ClearReading() {
    PanelWeight->clear();
    Freshness.Forget();
    emit ReadingLost();
}

void TFormIndicator::PortError(QSerialPort::SerialPortError error) {
    // A device that went away makes the serial layer report read errors without end: close the
    // port quietly, keep the selection, and keep the last reading on the panel.
    if (DeviceWentAway(error) && ComPort.isOpen()) {
        TimerGetWeight.stop();
        ComPort.close();
        emit ReadingLost();
    }
}
