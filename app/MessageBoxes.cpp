#include "app/MessageBoxes.h"

#include <QMessageBox>

namespace {

class TQtMessageBoxes : public TMessageBoxes {
  public:
    void Show(QWidget* parent, const TMessage& message) override {
        QMessageBox box(
            message.Icon == TMessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
            message.Caption, message.Text, QMessageBox::Ok, parent);
        box.exec();
    }
};

std::unique_ptr<TMessageBoxes>& Current() {
    static std::unique_ptr<TMessageBoxes> boxes = std::make_unique<TQtMessageBoxes>();
    return boxes;
}

}  // namespace

TMessageBoxes& MessageBoxes() {
    return *Current();
}

void SetMessageBoxes(std::unique_ptr<TMessageBoxes> boxes) {
    Current() = std::move(boxes);
}

TDivertedMessages::TDivertedMessages(std::function<void(const TMessage&)> record)
    : FPrevious(std::move(Current())) {
    Current() = std::make_unique<TMessageRecorder>(std::move(record));
}

TDivertedMessages::~TDivertedMessages() {
    Current() = std::move(FPrevious);
}
