#include "app/EventLoop.h"

#include <QApplication>

#include "app/QS540CalibUnit.h"

int RunEventLoop(const TFormMain& formMain) {
    if (formMain.HasClosed()) return 0;
    return QApplication::exec();
}
