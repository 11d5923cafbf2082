#include "app/CheckWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/CheckSession.h"
#include "app/MessageBoxes.h"
#include "app/QS540CalibUnit.h"
#include "check/CheckReport.h"
#include "check/CheckXlsx.h"

namespace {

constexpr TAccuracyClass kClasses[] = {TAccuracyClass::I, TAccuracyClass::II, TAccuracyClass::III,
                                       TAccuracyClass::IIII};
constexpr TVerification kVerifications[] = {TVerification::Initial, TVerification::InService};

// In the user's notation, but without digit grouping, as the weight panels show numbers.
QString Fixed(double value, int decimals) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

QString Known(const auto& value) {
    return value ? QString::number(*value) : QStringLiteral("?");
}

}  // namespace

TCheckWindow::TCheckWindow(TCheckSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), FSession(session) {
    setObjectName(QStringLiteral("FormCheck"));
    setWindowTitle(QStringLiteral("calibration check"));
    resize(760, 460);

    LabelIdentity = new QLabel(this);
    LabelIdentity->setObjectName(QStringLiteral("LabelIdentity"));
    LabelIdentity->setTextInteractionFlags(Qt::TextSelectableByMouse);

    ComboBoxClass = new QComboBox(this);
    ComboBoxClass->setObjectName(QStringLiteral("ComboBoxClass"));
    for (const TAccuracyClass c : kClasses) ComboBoxClass->addItem(AccuracyClassText(c));
    ComboBoxVerification = new QComboBox(this);
    ComboBoxVerification->setObjectName(QStringLiteral("ComboBoxVerification"));
    for (const TVerification v : kVerifications) ComboBoxVerification->addItem(VerificationText(v));
    CheckBoxAutomatic = new QCheckBox(QStringLiteral("take points automatically"), this);
    CheckBoxAutomatic->setObjectName(QStringLiteral("CheckBoxAutomatic"));
    CheckBoxAutomatic->setChecked(session.Automatic());

    const auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    ButtonCapture = button(QStringLiteral("capture (F7)"), "ButtonCapture");
    ButtonCapture->setShortcut(Qt::Key_F7);
    ButtonTakeBack = button(QStringLiteral("take back (Ctrl+Z)"), "ButtonTakeBack");
    ButtonTakeBack->setShortcut(QKeySequence::Undo);
    ButtonClear = button(QStringLiteral("clear"), "ButtonClear");
    ButtonSaveCsv = button(QStringLiteral("save CSV..."), "ButtonSaveCsv");
    ButtonSavePdf = button(QStringLiteral("save PDF..."), "ButtonSavePdf");
    ButtonSaveXlsx = button(QStringLiteral("save XLSX..."), "ButtonSaveXlsx");

    TablePoints = new QTableWidget(0, 8, this);
    TablePoints->setObjectName(QStringLiteral("TablePoints"));
    TablePoints->setHorizontalHeaderLabels({QStringLiteral("time"), QStringLiteral("direction"),
                                            QStringLiteral("L"), QStringLiteral("I"),
                                            QStringLiteral("E"), QStringLiteral("E / e"),
                                            QStringLiteral("MPE / e"), QStringLiteral("verdict")});
    TablePoints->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TablePoints->setSelectionBehavior(QAbstractItemView::SelectRows);
    TablePoints->verticalHeader()->setVisible(false);
    TablePoints->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    LabelNotice = new QLabel(this);
    LabelNotice->setObjectName(QStringLiteral("LabelNotice"));
    LabelVerdict = new QLabel(this);
    LabelVerdict->setObjectName(QStringLiteral("LabelVerdict"));
    QFont verdictFont = LabelVerdict->font();
    verdictFont.setBold(true);
    verdictFont.setPointSize(verdictFont.pointSize() + 6);
    LabelVerdict->setFont(verdictFont);

    auto* choices = new QHBoxLayout;
    choices->addWidget(new QLabel(QStringLiteral("accuracy class"), this));
    choices->addWidget(ComboBoxClass);
    choices->addSpacing(12);
    choices->addWidget(ComboBoxVerification);
    choices->addSpacing(12);
    choices->addWidget(CheckBoxAutomatic);
    choices->addStretch();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {ButtonCapture, ButtonTakeBack, ButtonClear}) buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {ButtonSaveCsv, ButtonSaveXlsx, ButtonSavePdf}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelIdentity);
    layout->addLayout(choices);
    layout->addLayout(buttons);
    layout->addWidget(TablePoints, 1);
    layout->addWidget(LabelNotice);
    layout->addWidget(LabelVerdict);

    AskSaveFileName = [this](const QString& suggested, const QString& filter) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save check"), suggested, filter);
    };

    connect(ComboBoxClass, &QComboBox::activated, this, &TCheckWindow::ChoicesChanged);
    connect(ComboBoxVerification, &QComboBox::activated, this, &TCheckWindow::ChoicesChanged);
    connect(CheckBoxAutomatic, &QCheckBox::toggled, &session, &TCheckSession::SetAutomatic);
    connect(ButtonCapture, &QPushButton::clicked, &session, &TCheckSession::Capture);
    connect(ButtonTakeBack, &QPushButton::clicked, &session, &TCheckSession::TakeBack);
    connect(ButtonClear, &QPushButton::clicked, &session, &TCheckSession::Clear);
    connect(ButtonSaveCsv, &QPushButton::clicked, this,
            [this] { Save(QStringLiteral("csv"), QStringLiteral("CSV files (*.csv)")); });
    connect(ButtonSavePdf, &QPushButton::clicked, this,
            [this] { Save(QStringLiteral("pdf"), QStringLiteral("PDF files (*.pdf)")); });
    connect(ButtonSaveXlsx, &QPushButton::clicked, this,
            [this] { Save(QStringLiteral("xlsx"), QStringLiteral("Excel workbooks (*.xlsx)")); });
    connect(&session, &TCheckSession::Changed, this, &TCheckWindow::Refresh);
    connect(&session, &TCheckSession::Notice, LabelNotice, &QLabel::setText);

    ShowChoices();
    Refresh();
}

void TCheckWindow::ShowChoices() {
    const TCheckChoices& choices = FSession.Run().Choices();
    ComboBoxClass->setCurrentIndex(int(choices.Class));
    ComboBoxVerification->setCurrentIndex(int(choices.Verification));
}

void TCheckWindow::ChoicesChanged() {
    TCheckChoices choices;
    choices.Class = kClasses[std::max(0, ComboBoxClass->currentIndex())];
    choices.Verification = kVerifications[std::max(0, ComboBoxVerification->currentIndex())];
    FSession.SetChoices(choices);
}

void TCheckWindow::Refresh() {
    const TCheckRun& run = FSession.Run();
    const TScaleIdentity& id = run.Identity();
    const QString unit = UnitText(id.Unit);
    LabelIdentity->setText(
        QStringLiteral("KLUID %1    firmware checksum %2    adjustment counter %3    Max %4 %6"
                       "    e %5 %6")
            .arg(id.Kluid.isEmpty() ? QStringLiteral("?") : id.Kluid,
                 id.FirmwareChecksum
                     ? QStringLiteral("0x") + QString::number(*id.FirmwareChecksum, 16)
                                                  .toUpper()
                                                  .rightJustified(4, u'0')
                     : QStringLiteral("?"),
                 Known(id.AdjustmentCounter), Known(id.Capacity), Known(id.Division), unit));

    const auto& points = run.Points();
    TablePoints->setRowCount(int(points.size()));
    for (int row = 0; row < int(points.size()); ++row) {
        const TCheckPoint& p = points[size_t(row)];
        const QStringList cells = {
            QLocale().toString(p.Time.time(), QStringLiteral("hh:mm:ss")),
            LoadDirectionText(p.Direction) + (p.Manual ? QStringLiteral(", capture") : QString()),
            Fixed(p.Load, 1),
            Fixed(p.Weight, 3),
            Fixed(p.Error, 3),
            Fixed(p.ErrorDivisions, 3),
            Fixed(p.Permissible, 1),
            p.Pass ? QStringLiteral("pass") : QStringLiteral("fail")};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column >= 2 && column <= 6)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (column == 7) item->setForeground(p.Pass ? QColor(0, 128, 0) : QColor(200, 0, 0));
            TablePoints->setItem(row, column, item);
        }
    }
    if (!points.empty()) TablePoints->scrollToBottom();

    const TOverallVerdict verdict = run.Verdict();
    LabelVerdict->setText(QStringLiteral("overall verdict: ") + OverallVerdictText(verdict));
    QPalette palette = LabelVerdict->palette();
    palette.setColor(QPalette::WindowText, verdict == TOverallVerdict::Pass   ? QColor(0, 128, 0)
                                           : verdict == TOverallVerdict::Fail ? QColor(200, 0, 0)
                                                                              : Qt::black);
    LabelVerdict->setPalette(palette);
}

void TCheckWindow::Save(const QString& suffix, const QString& filter) {
    const TCheckRun& run = FSession.Run();
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = AskSaveFileName(
        QDir(folder).filePath(DefaultReportFileName(run, now.date(), suffix)), filter);
    if (path.isEmpty()) return;
    const auto writer = suffix == QLatin1String("pdf")    ? WriteCheckPdf
                        : suffix == QLatin1String("xlsx") ? WriteCheckXlsx
                                                          : WriteCheckCsv;
    const QString error = writer(run, now, path);
    if (error.isEmpty()) {
        LabelNotice->setText(QStringLiteral("saved: ") + QDir::toNativeSeparators(path));
        return;
    }
    MessageBoxes().Show(
        this, {QStringLiteral("Error"), QStringLiteral("The check could not be saved:\r\n") + error,
               TMessageIcon::Error});
}

QAction* AttachCheckWindow(TFormMain& formMain, TCheckWindow& window) {
    auto* action = new QAction(QStringLiteral("calibration check (F6)"), &formMain);
    action->setObjectName(QStringLiteral("ActionCheck"));
    action->setShortcut(Qt::Key_F6);
    action->setShortcutContext(Qt::ApplicationShortcut);
    formMain.addAction(action);
    formMain.PanelWeight->setContextMenuPolicy(Qt::ActionsContextMenu);
    formMain.PanelWeight->addAction(action);
    QObject::connect(action, &QAction::triggered, &window, [&window] {
        window.show();
        window.raise();
        window.activateWindow();
    });
    return action;
}
