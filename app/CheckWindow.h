// The calibration check window: the scale's identity and the choices above, the live table of
// test points, and the overall verdict under it. Opened by F6 and from the context menu of the
// main window's weight panel.
#pragma once

#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TCheckSession;
class TFormMain;

class TCheckWindow : public QWidget {
    Q_OBJECT
  public:
    explicit TCheckWindow(TCheckSession& session, QWidget* parent = nullptr);

    QLabel* LabelIdentity;
    QComboBox* ComboBoxClass;
    QComboBox* ComboBoxVerification;
    QCheckBox* CheckBoxAutomatic;
    QPushButton* ButtonCapture;
    QPushButton* ButtonTakeBack;
    QPushButton* ButtonClear;
    QPushButton* ButtonSaveCsv;
    QPushButton* ButtonSavePdf;
    QPushButton* ButtonSaveXlsx;
    QTableWidget* TablePoints;
    QLabel* LabelNotice;
    QLabel* LabelVerdict;

    // Asks where to save (suggested path, filter); empty when the user cancels. Tests replace it.
    std::function<QString(const QString&, const QString&)> AskSaveFileName;

    // Shows the choices the session has (after they were set from the command line).
    void ShowChoices();

  private:
    void Refresh();
    void ChoicesChanged();
    void Save(const QString& suffix, const QString& filter);

    TCheckSession& FSession;
};

// Adds the F6 action that opens `window` to the main window and to its weight panel's
// context menu.
QAction* AttachCheckWindow(TFormMain& formMain, TCheckWindow& window);
