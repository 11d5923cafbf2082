// The software identification view: the display's name, version and library checksum beside the
// scale's values.
#pragma once

#include <QDialog>

#include "legal/Identification.h"
#include "legal/ScaleValues.h"

class QLabel;

namespace legalqs540 {

class InfoDialog : public QDialog {
    Q_OBJECT
  public:
    explicit InfoDialog(QWidget* owner);

    void Render(const Identification& id, const ScaleValues& values);

  private:
    QLabel* name_;
    QLabel* version_;
    QLabel* checksum_;
    QLabel* file_;
    QLabel* kluid_;
    QLabel* adjustmentCounter_;
    QLabel* firmwareChecksum_;
    QLabel* capacity_;
    QLabel* division_;
    QLabel* unit_;
};

}  // namespace legalqs540
