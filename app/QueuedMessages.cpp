#include "app/QueuedMessages.h"

#include <QMetaObject>

void TQueuedMessages::Show(const QString& cause, const TMessage& message) {
    if (!FParent || FPending.contains(cause)) return;
    FPending.insert(cause);
    // Bound to the window: a box still queued when the window goes is dropped with it.
    QMetaObject::invokeMethod(
        FParent.data(),
        [this, cause, message] {
            const QPointer<QWidget> parent = FParent;
            MessageBoxes().Show(parent.data(), message);
            if (parent) FPending.remove(cause);  // else this went with its window
        },
        Qt::QueuedConnection);
}
