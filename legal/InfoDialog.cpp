#include "legal/InfoDialog.h"

#include <QFileInfo>

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace legalqs540 {

namespace {

QLabel* AddRow(QWidget* parent, QFormLayout* form, const QString& caption, const char* name) {
    auto* value = new QLabel(parent);
    value->setObjectName(QString::fromLatin1(name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(caption, value);
    return value;
}

template <typename T>
QString OrNotRead(const std::optional<T>& value, QString (*text)(T)) {
    return value ? text(*value) : QStringLiteral("not read");
}

}  // namespace

InfoDialog::InfoDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("LegalQS540Info"));
    setWindowTitle(QStringLiteral("LegalQS540 - software identification"));
    setModal(false);
    // Wide enough for the window manager to show the whole title beside the title bar's icon
    // and buttons. Title bars draw in bold, often larger than the text inside the window.
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    titleFont.setPointSizeF(std::max(titleFont.pointSizeF(), 9.0));
    constexpr int kTitleBarButtonsWidth = 160;
    setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(windowTitle()) +
                    kTitleBarButtonsWidth);

    auto* software = new QGroupBox(QStringLiteral("Legal display"), this);
    auto* softwareForm = new QFormLayout(software);
    name_ = AddRow(software, softwareForm, QStringLiteral("Name"), "infoName");
    version_ = AddRow(software, softwareForm, QStringLiteral("Version"), "infoVersion");
    checksum_ = AddRow(software, softwareForm, QStringLiteral("Checksum (CRC-32)"), "infoChecksum");
    file_ = AddRow(software, softwareForm, QStringLiteral("File"), "infoFile");

    auto* scale = new QGroupBox(QStringLiteral("Scale"), this);
    auto* scaleForm = new QFormLayout(scale);
    kluid_ = AddRow(scale, scaleForm, QStringLiteral("KLUID"), "infoKluid");
    adjustmentCounter_ =
        AddRow(scale, scaleForm, QStringLiteral("Adjustment counter"), "infoAdjustmentCounter");
    firmwareChecksum_ =
        AddRow(scale, scaleForm, QStringLiteral("Firmware checksum"), "infoFirmwareChecksum");
    capacity_ = AddRow(scale, scaleForm, QStringLiteral("Capacity (Max)"), "infoCapacity");
    division_ = AddRow(scale, scaleForm, QStringLiteral("Division (e)"), "infoDivision");
    unit_ = AddRow(scale, scaleForm, QStringLiteral("Unit"), "infoUnit");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(software);
    layout->addWidget(scale);
    layout->addWidget(buttons);
}

void InfoDialog::Render(const Identification& id, const ScaleValues& values) {
    name_->setText(id.name);
    version_->setText(id.version);
    checksum_->setText(
        id.crc32 ? QStringLiteral("0x") +
                       QStringLiteral("%1").arg(*id.crc32, 8, 16, QLatin1Char('0')).toUpper()
                 : QStringLiteral("unavailable"));
    // The file's name identifies it; the folder it was installed in is the machine's business
    // and stays in the tool tip.
    file_->setText(id.file.isEmpty() ? QStringLiteral("unknown") : QFileInfo(id.file).fileName());
    file_->setToolTip(id.file);

    const QString unit = UnitText(values.unit);
    kluid_->setText(OrNotRead<std::uint32_t>(values.kluid, &KluidText));
    adjustmentCounter_->setText(OrNotRead<std::uint32_t>(
        values.adjustmentCounter, [](std::uint32_t v) { return QString::number(v); }));
    firmwareChecksum_->setText(
        OrNotRead<std::uint16_t>(values.firmwareChecksum, &FirmwareChecksumText));
    capacity_->setText(values.capacity ? QStringLiteral("%1 %2").arg(*values.capacity).arg(unit)
                                       : QStringLiteral("not read"));
    division_->setText(values.division ? QStringLiteral("%1 %2").arg(*values.division).arg(unit)
                                       : QStringLiteral("not read"));
    // The unit by its symbol; a code this display has no symbol for by its number.
    const bool named = values.unit && (*values.unit == 0 || *values.unit == 1);
    unit_->setText(!values.unit ? QStringLiteral("not read")
                   : named      ? unit
                                : QStringLiteral("code %1 (no symbol)").arg(*values.unit));
}

}  // namespace legalqs540
