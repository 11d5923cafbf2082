#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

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

}  // namespace
