// The legal display under a window manager: where its frame lands and that the window manager
// cannot close it. Linked with the legal display's testing build, whose hooks reset it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>

#include "legal/LegalQS540.h"
#include "legal/LegalQS540Testing.h"
#include "tests/desktop/Frames.h"
#include "tests/desktop/VirtualDesktop.h"

namespace {

QWidget* LegalDisplay() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("LegalQS540Display")) return window;
    return nullptr;
}

// Counts the close requests a window gets.
class TCloseCounter : public QObject {
  public:
    int Count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) ++Count;
        return false;
    }
};

class LegalDisplayOnDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_DESKTOP();
        LegalQS540Testing_Reset();
    }
    void TearDown() override { LegalQS540Testing_Reset(); }

    static void Init(std::int16_t x, std::int16_t y) {
        ASSERT_TRUE(LegalQS540_Init(0, 0, x, y, 4, 1, 50, 0, 0, 0, 0, 0));
    }
};

TEST_F(LegalDisplayOnDesktop, FrameSitsAtXYOnEveryShowing) {
    // Owned by a framed window of the program, as the main window owns it.
    QWidget owner;
    owner.setFixedSize(300, 100);
    owner.show();
    ASSERT_TRUE(WaitFor([&] { return Framed(owner); }));
    ASSERT_TRUE(LegalQS540_Init(static_cast<std::uintptr_t>(owner.winId()), 0, 100, 200, 4, 1, 50,
                                0, 0, 0, 0, 0));
    QWidget* display = LegalDisplay();
    ASSERT_NE(display, nullptr);
    const QPoint first(100, 200);
    EXPECT_TRUE(WaitFor([&] { return FrameOnScreen(*display).topLeft() == first; }))
        << Where(*display).toStdString();
    // The title bar is above the client area, not above Y.
    EXPECT_GT(display->geometry().top(), first.y()) << Where(*display).toStdString();

    // Init again: the frame moves to the new place.
    ASSERT_TRUE(LegalQS540_Init(0, 0, 160, 300, 4, 1, 50, 0, 0, 0, 0, 0));
    EXPECT_TRUE(WaitFor([&] { return FrameOnScreen(*display).topLeft() == QPoint(160, 300); }))
        << Where(*display).toStdString();

    // Hidden and shown again after the user dragged it: back at X, Y.
    display->move(400, 400);
    ASSERT_TRUE(WaitFor([&] { return FrameOnScreen(*display).topLeft() != QPoint(160, 300); }));
    display->hide();
    display->show();
    EXPECT_TRUE(WaitFor([&] { return FrameOnScreen(*display).topLeft() == QPoint(160, 300); }))
        << Where(*display).toStdString();
}

TEST_F(LegalDisplayOnDesktop, WindowManagerCannotCloseIt) {
    Init(100, 200);
    QWidget* display = LegalDisplay();
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Framed(*display); }));
    TCloseCounter closes;
    display->installEventFilter(&closes);
    RunDesktopTool(QStringLiteral("wmctrl"),
                   {QStringLiteral("-i"), QStringLiteral("-c"), WindowId(*display)});
    ASSERT_TRUE(WaitFor([&] { return closes.Count > 0; })) << "the window manager sent no close";
    WaitFor([] { return false; }, 200);  // let a wrongly accepted close take effect
    EXPECT_TRUE(display->isVisible());
    display->removeEventFilter(&closes);
}

// The information view is wide enough for openbox to draw its whole title: openbox's default
// title font (sans, 8 points, bold) beside its icon and three buttons, each about as wide as the
// title bar is high.
TEST_F(LegalDisplayOnDesktop, InformationViewTitleIsNotCut) {
    Init(100, 200);
    LegalQS540_ShowInfo();
    QWidget* info = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("LegalQS540Info")) info = window;
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Framed(*info); }));
    const QRect frame = FrameOnScreen(*info);
    const int titleBar = info->geometry().top() - frame.top();
    ASSERT_GT(titleBar, 0) << Where(*info).toStdString();
    QFont titleFont(QStringLiteral("Sans"));
    titleFont.setPointSize(8);
    titleFont.setBold(true);
    const int title = QFontMetrics(titleFont).horizontalAdvance(info->windowTitle());
    EXPECT_GE(frame.width(), title + 5 * titleBar)
        << "frame " << frame.width() << " px for a title of " << title << " px";
    info->close();
}

}  // namespace
