#include "app/EventLoop.h"

#include <QApplication>

#include "app/QS540CalibUnit.h"

int RunEventLoop(const TFormMain& formMain) {
    constexpr int kClosedItself = 1;
    if (formMain.HasClosed()) return formMain.ClosingAfterMessage() ? kClosedItself : 0;
    const int exitCode = QApplication::exec();
    return formMain.ClosingAfterMessage() ? kClosedItself : exitCode;
}
