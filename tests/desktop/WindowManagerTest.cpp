// The windows under a window manager: where their frames land, what the window manager may do
// with them, and how the program answers it. Frames are measured after openbox has framed them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QStyleFactory>
#include <QTemporaryDir>

#include "app/IndicatorUnit.h"
#include "app/MessageBoxes.h"
#include "app/QS540CalibUnit.h"
#include "legal/LegalQS540.h"
#include "legal/LegalQS540Testing.h"
#include "tests/app/Pty.h"
#include "tests/desktop/VirtualDesktop.h"

namespace {

QString WindowId(const QWidget& window) {
    return QString::number(window.winId());
}

// The frame the window manager drew around a window, as the X server has it (the client's
// parent window); empty while the window is not framed.
QRect FrameOnScreen(const QWidget& window) {
    const QString tree =
        RunDesktopTool(QStringLiteral("xwininfo"),
                       {QStringLiteral("-tree"), QStringLiteral("-id"), WindowId(window)});
    const QString root = tree.section(QStringLiteral("Root window id: "), 1).section(u' ', 0, 0);
    const QString parent =
        tree.section(QStringLiteral("Parent window id: "), 1).section(u' ', 0, 0);
    if (parent.isEmpty() || parent == root) return {};
    const QString info =
        RunDesktopTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), parent});
    const auto field = [&info](const char* name) {
        return info.section(QLatin1String(name), 1).section(u'\n', 0, 0).trimmed().toInt();
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
            field("Height:")};
}

// Framed by the window manager and mapped.
bool Framed(const QWidget& window) {
    return window.isVisible() && FrameOnScreen(window).isValid();
}

QString Where(const QWidget& window) {
    const QRect frame = FrameOnScreen(window);
    return QStringLiteral("frame at %1,%2, client at %3,%4")
        .arg(frame.x())
        .arg(frame.y())
        .arg(window.geometry().x())
        .arg(window.geometry().y());
}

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

class IndicatorOnDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_DESKTOP();
        qputenv("QS540_PORTS_DIR", Ports.path().toLocal8Bit());
        SetMessageBoxes(std::make_unique<TMessageRecorder>([](const TMessage&) {}));
        Form.Timeout.stop();  // no stack here: nothing to wait for
        Form.AttachIndicator(&Indicator);
        Form.show();
        ASSERT_TRUE(WaitFor([&] { return Framed(Form); }));
        Form.CheckBoxIndicator->click();
        ASSERT_TRUE(WaitFor([&] { return Framed(Indicator); }));
    }

    QTemporaryDir Ports;
    TFormMain Form;
    TFormIndicator Indicator{&Form};
};

// The window asks for moving and resizing only (the Motif hints' functions, which window
// managers that honour them turn into the title bar's buttons); a fixed size rules out
// maximising in any window manager. openbox keeps minimise and close whatever a window asks.
TEST_F(IndicatorOnDesktop, AsksForNoMinimiseMaximiseOrClose) {
    const QString hints = RunDesktopTool(
        QStringLiteral("xprop"), {QStringLiteral("-id"), WindowId(Indicator),
                                  QStringLiteral("-notype"), QStringLiteral("_MOTIF_WM_HINTS")});
    const QStringList fields = hints.section(u'=', 1).split(u',');
    ASSERT_EQ(fields.size(), 5) << hints.toStdString();
    bool ok = false;
    const unsigned flags = fields[0].trimmed().toUInt(&ok, 16);
    const unsigned functions = fields[1].trimmed().toUInt(&ok, 16);
    constexpr unsigned kFunctionsGiven = 0x1, kMinimise = 0x8, kMaximise = 0x10, kClose = 0x20;
    EXPECT_TRUE(flags & kFunctionsGiven) << hints.toStdString();
    EXPECT_EQ(functions & (kMinimise | kMaximise | kClose), 0u) << hints.toStdString();

    const QString actions = RunDesktopTool(
        QStringLiteral("xprop"),
        {QStringLiteral("-id"), WindowId(Indicator), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    ASSERT_TRUE(actions.contains(QLatin1String("_NET_WM_ACTION_MOVE"))) << actions.toStdString();
    EXPECT_FALSE(actions.contains(QLatin1String("MAXIMIZE"))) << actions.toStdString();
}

TEST_F(IndicatorOnDesktop, IconifyAndRestoreNeitherResetNorStopPolling) {
    TPty indicatorPort(Ports.path(), QStringLiteral("COM9"));
    ASSERT_TRUE(indicatorPort.IsOpen());
    Indicator.ComboBoxCom->setCurrentIndex(9);
    Indicator.ComboBoxComChange(9);
    ASSERT_TRUE(Indicator.TimerGetWeight.isActive());
    indicatorPort.Write("1234.5\r");
    ASSERT_TRUE(WaitFor([&] { return Indicator.PanelWeight->text() == QLatin1String("1234.5"); }));

    // Minimise is no action the title bar offers, but a window manager may still iconify a
    // window (from a task bar, say): the program must not take that for a hide.
    RunDesktopTool(QStringLiteral("xdotool"),
                   {QStringLiteral("windowminimize"), WindowId(Indicator)});
    ASSERT_TRUE(WaitFor([&] { return Indicator.isMinimized(); })) << "not iconified";
    RunDesktopTool(QStringLiteral("wmctrl"),
                   {QStringLiteral("-i"), QStringLiteral("-a"), WindowId(Indicator)});
    ASSERT_TRUE(WaitFor([&] { return !Indicator.isMinimized() && Indicator.isVisible(); }))
        << "not restored";

    EXPECT_TRUE(Form.CheckBoxIndicator->isChecked());
    EXPECT_EQ(Indicator.ComboBoxCom->currentIndex(), 9);
    EXPECT_EQ(Indicator.PanelWeight->text(), QStringLiteral("1234.5"));
    EXPECT_TRUE(Indicator.TimerGetWeight.isActive());
    indicatorPort.TakeAll();
    EXPECT_EQ(indicatorPort.Read(2, [] { WaitFor([] { return false; }, 20); }), QByteArray("P\r"));
}

TEST_F(IndicatorOnDesktop, WindowManagerCloseHidesAndUnticks) {
    TPty indicatorPort(Ports.path(), QStringLiteral("COM9"));
    Indicator.ComboBoxCom->setCurrentIndex(9);
    Indicator.ComboBoxComChange(9);
    RunDesktopTool(QStringLiteral("wmctrl"),
                   {QStringLiteral("-i"), QStringLiteral("-c"), WindowId(Indicator)});
    ASSERT_TRUE(WaitFor([&] { return !Indicator.isVisible(); })) << "still shown";
    EXPECT_FALSE(Form.CheckBoxIndicator->isChecked());
    EXPECT_FALSE(Indicator.TimerGetWeight.isActive());

    // One click brings it back, placed and reset as on every showing.
    Form.CheckBoxIndicator->click();
    EXPECT_TRUE(WaitFor([&] { return Framed(Indicator); }));
    EXPECT_EQ(Indicator.ComboBoxCom->currentIndex(), 0);
}

// The port lists drop down with 9 lines in every style the platform offers.
TEST(PortListsOnDesktop, DropDownShowsNineLinesInEveryStyle) {
    REQUIRE_DESKTOP();
    SetMessageBoxes(std::make_unique<TMessageRecorder>([](const TMessage&) {}));
    const QString original = QApplication::style()->name();
    for (const QString& style : QStyleFactory::keys()) {
        QApplication::setStyle(style);
        TFormMain form;
        form.Timeout.stop();
        TFormIndicator indicator(&form);
        form.show();
        indicator.show();
        for (QComboBox* list : {form.ComboBoxCom, indicator.ComboBoxCom}) {
            list->showPopup();
            QListView* view = qobject_cast<QListView*>(list->view());
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(WaitFor([&] { return view->isVisible(); })) << style.toStdString();
            const int rowHeight = view->sizeHintForRow(0);
            const int rows = view->viewport()->height() / rowHeight;
            EXPECT_EQ(rows, 9) << style.toStdString() << ": viewport " << view->viewport()->height()
                               << " px, rows of " << rowHeight;
            list->hidePopup();
        }
    }
    QApplication::setStyle(original);
}

}  // namespace
