// Every message box of the program goes through this one seam, which tests and the headless
// mode replace: tests record the boxes, the headless mode prints them and answers OK at once.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

enum class TMessageIcon { Error, Information };

struct TMessage {
    QString Caption;
    QString Text;
    TMessageIcon Icon = TMessageIcon::Error;
};

class TMessageBoxes {
  public:
    virtual ~TMessageBoxes() = default;
    // Modal, with a single OK button; returns when it is answered.
    virtual void Show(QWidget* parent, const TMessage& message) = 0;
};

TMessageBoxes& MessageBoxes();
void SetMessageBoxes(std::unique_ptr<TMessageBoxes> boxes);

// Hands each message to a function and answers it at once.
class TMessageRecorder : public TMessageBoxes {
  public:
    explicit TMessageRecorder(std::function<void(const TMessage&)> record)
        : FRecord(std::move(record)) {}
    void Show(QWidget*, const TMessage& message) override { FRecord(message); }

  private:
    std::function<void(const TMessage&)> FRecord;
};

// While it lives, messages go to `record` instead of the boxes in use: for what the program does
// on its own, such as restoring a remembered choice, which no one is there to answer.
class TDivertedMessages {
  public:
    explicit TDivertedMessages(std::function<void(const TMessage&)> record);
    ~TDivertedMessages();
    TDivertedMessages(const TDivertedMessages&) = delete;
    TDivertedMessages& operator=(const TDivertedMessages&) = delete;

  private:
    std::unique_ptr<TMessageBoxes> FPrevious;
};
