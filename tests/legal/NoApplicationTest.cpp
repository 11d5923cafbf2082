#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <cstdlib>
#include <memory>

#include "legal/LegalQS540.h"
#include "legal/LegalQS540Testing.h"

namespace {

QLabel* DisplayLabel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("LegalQS540Display")) {
            return w->findChild<QLabel*>(QLatin1String(name));
        }
    }
    return nullptr;
}

// The program links the library before it creates its QApplication.
TEST(LegalWithoutApplication, InitFailsUntilAnApplicationExistsAndKeepsEarlierValues) {
    const std::uint32_t scale = 0xC8010001;
    EXPECT_FALSE(LegalQS540_Init(0, 0, 10, 20, 4, 1, 50, 0, 0, 0, 0, 0));
    LegalQS540_ShowInfo();  // nothing to show it with; must not crash
    LegalQS540_WriteCapacity(scale, 3000);
    LegalQS540_WriteUnit(scale, 0);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "legal_noapp_tests";
    char* argv[] = {name, nullptr};
    {
        QApplication app(argc, argv);
        ASSERT_TRUE(LegalQS540_Init(0, 0, 10, 20, 4, 1, 50, 0, 0, 0, 0, 0));
        QLabel* capacity = DisplayLabel("capacity");
        ASSERT_NE(capacity, nullptr);
        EXPECT_EQ(capacity->text(), QStringLiteral("Max 3000 kg"));
        LegalQS540Testing_Reset();
    }
}

// A late callback after the application object went away without a quit: the display keeps
// the value but draws nothing (the windows are beyond use), and a later application gets new
// windows. Run in a child process, so that a crash fails the test instead of ending the run.
TEST(LegalWithoutApplicationDeathTest, CallsAfterTheApplicationIsGoneDrawNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto lateCalls = [] {
        const std::uint32_t scale = 0xC8010001;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        int argc = 1;
        char name[] = "legal_noapp_tests";
        char* argv[] = {name, nullptr};
        {
            auto app = std::make_unique<QApplication>(argc, argv);
            if (!LegalQS540_Init(0, 0, 10, 20, 4, 1, 50, 0, 0, 0, 0, 0)) std::exit(2);
            LegalQS540_ShowInfo();
            LegalQS540_WriteUnit(scale, 0);
            LegalQS540_WriteCapacity(scale, 3000);
        }  // gone without a quit
        LegalQS540_WriteData(scale, 1250, true, false, false, false, false, true, 0);
        LegalQS540_WriteCapacity(scale, 6000);
        LegalQS540_ShowInfo();
        if (LegalQS540_Init(0, 0, 10, 20, 4, 1, 50, 0, 0, 0, 0, 0)) std::exit(3);

        QApplication again(argc, argv);
        if (!LegalQS540_Init(0, 0, 10, 20, 4, 1, 50, 0, 0, 0, 0, 0)) std::exit(4);
        QLabel* capacity = DisplayLabel("capacity");
        if (!capacity) std::exit(5);
        if (capacity->text() != QStringLiteral("Max 6000 kg")) std::exit(6);
        LegalQS540Testing_Reset();
        std::exit(0);
    };
    EXPECT_EXIT(lateCalls(), testing::ExitedWithCode(0), "");
}

}  // namespace
