#include <gtest/gtest.h>

#include <QApplication>

#include "legal/LegalQS540Testing.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The display's windows must go while Qt is still up.
    LegalQS540Testing_Reset();
    return result;
}
