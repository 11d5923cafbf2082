// The reference indicator window: polls a UTILCELL SWIFT weight indicator on its own serial port
// twice a second and shows its reading. Its panel text is the clipboard line's reference.
#pragma once

#include <QSerialPort>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "app/PacketSplitter.h"
#include "app/ReadingFreshness.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// A reply read as one decimal number in the current locale's notation: white space around it,
// an optional sign, the locale's decimal separator, an optional exponent; nothing else. A number
// too small for a double reads as 0, one too large as nothing.
std::optional<double> ConvertIndicatorReply(const QString& reply);

// The panel text for a reply: one decimal when the reply holds a full stop, none otherwise.
// Nothing for a reply that does not convert.
std::optional<QString> IndicatorPanelText(const QString& reply);

class TFormIndicator : public QWidget {
    Q_OBJECT
  public:
    // Created hidden; placed above mainWindow each time it is shown.
    explicit TFormIndicator(QWidget* mainWindow);

    QLabel* PanelWeight;
    QPushButton* ButtonZero;
    QGroupBox* GroupBoxCom;
    QComboBox* ComboBoxCom;
    QSerialPort ComPort;
    QTimer TimerGetWeight;
    TPacketSplitter ComDataPacket;
    TReadingFreshness Freshness;

    void FormShow();
    void FormHide();
    void ComboBoxComChange(int index);
    void TimerGetWeightTimer();
    void ButtonZeroClick();
    void ComDataPacketPacket(const QString& Str);

    // The panel's reading while it is current; empty when the panel is empty or its reading is
    // old (no valid reply for a while), so that no live weight is paired with it.
    QString CurrentReading() const;

  signals:
    // The window manager closed the window (it is hidden now).
    void ClosedByWindowManager();
    // A poll ("P") went out on the open port.
    void PollSent();
    // A reply that converted to a number: the reading the panel now shows.
    void ReadingReceived(double reading);
    // A reply that did not convert; it answered a poll all the same.
    void ReplyNotRead(const QString& reply);
    // The panel was emptied (the window hidden, its port changed or gone): the polls still open
    // will not be answered.
    void ReadingLost();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void PortError(QSerialPort::SerialPortError error);
    void Send(const char* command);
    void ClearReading();

    QWidget* FMainWindow;
};
