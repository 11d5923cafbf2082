#include "app/IndicatorUnit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>

#include "app/MessageBoxes.h"
#include "app/SerialPorts.h"
#include "klxwin/KlxWinConvert.h"

std::optional<double> ConvertIndicatorReply(const QString& reply) {
    const QLocale locale;
    const QString separator = QRegularExpression::escape(locale.decimalPoint());
    const QRegularExpression number(QStringLiteral("^[ \\t]*([+-]?(?:\\d+(?:%1\\d*)?|%1\\d+)"
                                                   "(?:[eE][+-]?\\d+)?)[ \\t]*$")
                                        .arg(separator));
    const auto match = number.match(reply);
    if (!match.hasMatch()) return std::nullopt;
    QString text = match.captured(1);
    text.replace(locale.decimalPoint(), QStringLiteral("."));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok) return std::nullopt;  // beyond the range of a double
    return value;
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
    ComboBoxCom->addItems(SerialPortItems());
    ComboBoxCom->setMaxVisibleItems(9);

    TimerGetWeight.setInterval(500);
    connect(&TimerGetWeight, &QTimer::timeout, this, &TFormIndicator::TimerGetWeightTimer);
    connect(ButtonZero, &QPushButton::clicked, this, &TFormIndicator::ButtonZeroClick);
    connect(ComboBoxCom, &QComboBox::activated, this, &TFormIndicator::ComboBoxComChange);
    connect(&ComPort, &QIODevice::readyRead, this,
            [this] { ComDataPacket.Feed(ComPort.readAll()); });
    connect(&ComPort, &QSerialPort::errorOccurred, this, &TFormIndicator::PortError);

    // FormCreate
    PanelWeight->clear();
}

void TFormIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TFormIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FormHide();
}

void TFormIndicator::FormShow() {
    // Above the main window, 10 pixels apart, centred on it; not clipped to the screen.
    const QRect main = FMainWindow->frameGeometry();
    const QRect own = frameGeometry();
    move(main.left() + main.width() / 2 - own.width() / 2, main.top() - own.height() - 10);
    PanelWeight->clear();
    ComboBoxCom->setCurrentIndex(0);  // an open port stays open
    ComDataPacket.SetEndMarker('\r');
}

void TFormIndicator::FormHide() {
    TimerGetWeight.stop();
    PanelWeight->clear();
}

void TFormIndicator::ComboBoxComChange(int index) {
    ComPort.close();
    ComDataPacket.Clear();
    TimerGetWeight.stop();
    PanelWeight->clear();
    if (index <= 0) return;
    constexpr TSerialSettings kIndicatorLine{19200, QSerialPort::Data8, QSerialPort::NoParity,
                                             QSerialPort::OneStop};
    if (OpenSerialPort(ComPort, ComboBoxCom->itemText(index), kIndicatorLine,
                       QIODevice::ReadWrite)) {
        TimerGetWeight.start();
        return;
    }
    ComboBoxCom->setCurrentIndex(0);
    MessageBoxes().Show(this, SerialPortUnavailableMessage());
}

void TFormIndicator::TimerGetWeightTimer() {
    if (ComboBoxCom->currentText() != ComboBoxCom->itemText(0)) Send("P\r");
}

void TFormIndicator::ButtonZeroClick() {
    Send("Z\r");
}

void TFormIndicator::Send(const char* command) {
    // A write to a port that is not open, or whose device went away, fails without a word.
    if (ComPort.isOpen()) ComPort.write(command);
}

void TFormIndicator::ComDataPacketPacket(const QString& Str) {
    // A reply that does not convert leaves the panel as it was.
    const auto text = IndicatorPanelText(Str);
    if (!text) return;
    PanelWeight->setText(*text);
    emit ReadingReceived(*ConvertIndicatorReply(Str));
}

void TFormIndicator::PortError(QSerialPort::SerialPortError error) {
    // A device that went away makes the serial layer report read errors without end: close the
    // port quietly, keep the selection, and keep the last reading on the panel.
    const bool gone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    if (gone && ComPort.isOpen()) {
        TimerGetWeight.stop();
        ComPort.close();
    }
}
