#include "app/SerialPorts.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>

#include "app/MessageBoxes.h"

QStringList SerialPortItems() {
    QStringList items{QStringLiteral("none")};
    for (int n = 1; n <= 255; ++n) items.append(QStringLiteral("COM%1").arg(n));
    return items;
}

QString ResolveSerialPortName(const QString& comName) {
#ifdef Q_OS_WIN
    return comName;
#else
    // With a ports folder the name is only ever its link there: a missing link is a port that
    // is not there, never the machine's own device of a similar name.
    const QString portsDir = qEnvironmentVariable("QS540_PORTS_DIR");
    if (!portsDir.isEmpty()) return QDir(portsDir).absoluteFilePath(comName);
    bool ok = false;
    const int n = comName.mid(3).toInt(&ok);
    if (!comName.startsWith(QLatin1String("COM")) || !ok || n < 1) return comName;
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}

namespace {

bool IsPseudoTerminal(const QString& portName) {
#ifdef Q_OS_LINUX
    return QFileInfo(portName).canonicalFilePath().startsWith(QLatin1String("/dev/pts/"));
#else
    Q_UNUSED(portName);
    return false;
#endif
}

}  // namespace

bool OpenSerialPort(QSerialPort& port, const QString& comName, const TSerialSettings& settings,
                    QIODevice::OpenMode mode) {
    port.close();
    port.setPortName(ResolveSerialPortName(comName));
    if (!port.open(mode)) return false;
    const bool lineless = IsPseudoTerminal(port.portName());
    const bool settled =
        port.setBaudRate(settings.BaudRate) &&
        port.setDataBits(static_cast<QSerialPort::DataBits>(settings.DataBits)) &&
        port.setFlowControl(QSerialPort::NoFlowControl) &&
        (port.setStopBits(static_cast<QSerialPort::StopBits>(settings.StopBits)) || lineless) &&
        (port.setParity(static_cast<QSerialPort::Parity>(settings.Parity)) || lineless);
    if (!settled) {
        port.close();
        return false;
    }
    port.clearError();
    // Held off; a port without modem lines cannot take them, which is no failure.
    port.setDataTerminalReady(false);
    port.setRequestToSend(false);
    port.clearError();
    return true;
}

TMessage SerialPortUnavailableMessage() {
    return {QStringLiteral("Serial port error"),
            QStringLiteral(
                "The selected serial port is not available or already in use! Select another one!"),
            TMessageIcon::Error};
}

bool DeviceWentAway(QSerialPort::SerialPortError error) {
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
           error == QSerialPort::WriteError;
}
