#include <QPushButton>
#include <functional>
#include <vector>

#include "StatusTestSupport.h"
#include "klxwin/KlxWinConvert.h"
#include "klxwin/ResultCodes.h"

namespace {

using StatusRecord = StatusFixture;

constexpr TKluid Scale = MakeKluid(200, 3, 1234);
constexpr TKluid Interface = MakeKluid(100, 1, 7);
constexpr TKluid Terminal = MakeKluid(201, 1, 2);

// Each write names its change, reaches the callback while the window still shows the old
// state, and shows its value only afterwards.
TEST_F(StatusRecord, CallbackSeesNewRecordAndOldWindow) {
    struct TCase {
        const char* Name;
        std::function<void(TKlxWin_Status&)> Write;
        TStatusUpdated Updated;
        std::function<QString()> Shown;  // what the window shows of this write
    };
    const auto cell = [this](const char* list, int row) {
        return [this, list, row] { return List(list)->topLevelItem(row)->text(1); };
    };
    const auto rows = [this](const char* list) {
        return [this, list] { return QString::number(List(list)->topLevelItemCount()); };
    };
    const TCase cases[] = {
        {"stack version", [](auto& s) { s.SetStackVersion("2.4.1"); }, suStackVersion,
         cell("ListViewVersions", 0)},
        {"DLL version", [](auto& s) { s.SetDllVersion("1.9.0"); }, suDllVersion,
         cell("ListViewVersions", 1)},
        {"KlxWin version", [](auto& s) { s.SetKlxWinVersion("1.0.0"); }, suKlxWinVersion,
         cell("ListViewVersions", 2)},
        {"management tx", [](auto& s) { s.SetManagementTxCount(11); }, suManagementTx,
         cell("ListViewCounts", 0)},
        {"management rx", [](auto& s) { s.SetManagementRxCount(12); }, suManagementRx,
         cell("ListViewCounts", 1)},
        {"transfer tx", [](auto& s) { s.SetTransferTxCount(13); }, suTransferTx,
         cell("ListViewCounts", 2)},
        {"transfer rx", [](auto& s) { s.SetTransferRxCount(14); }, suTransferRx,
         cell("ListViewCounts", 3)},
        // Empties the cell that the case before filled.
        {"initialized", [](auto& s) { s.SetInitialized(true); }, suInitialized,
         cell("ListViewCounts", 3)},
        {"connect",
         [](auto& s) {
             s.ConnectDevice(Scale, {Interface, Scale});
         },
         suDeviceConnected, rows("ListViewDevices")},
        {"disconnect", [](auto& s) { s.DisconnectDevice(Interface, {Scale}); },
         suDeviceDisconnected, rows("ListViewDevices")},
        {"error", [](auto& s) { s.SetError(20); }, suError, rows("ListViewErrors")},
        {"warning", [](auto& s) { s.SetError(60); }, suWarning, rows("ListViewWarnings")},
        {"log line", [](auto& s) { s.SetLogString("t\tx"); }, suLog, rows("ListViewLog")},
    };
    Status->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TStatusUpdated> seen;
        QString shownInCallback;
        TStatus copy;
        Status->OnStatus = [&](TStatus s) {
            seen.push_back(s.Updated);
            shownInCallback = c.Shown();
            copy = s;
        };
        const QString before = c.Shown();
        c.Write(*Status);
        EXPECT_EQ(seen, std::vector<TStatusUpdated>{c.Updated});
        EXPECT_EQ(shownInCallback, before);
        EXPECT_NE(c.Shown(), before);
        EXPECT_EQ(Status->Status().Updated, c.Updated);
        // The callback had the record as it is now.
        EXPECT_EQ(copy.StackVersion, Status->Status().StackVersion);
        EXPECT_EQ(copy.TransferRxCount, Status->Status().TransferRxCount);
        EXPECT_EQ(copy.Devices, Status->Status().Devices);
        EXPECT_EQ(copy.LogString, Status->Status().LogString);
    }
}

TEST_F(StatusRecord, CallbackWorksOnItsOwnCopy) {
    Status->OnStatus = [](TStatus s) {
        s.StackVersion = "changed";
        s.Devices.push_back(Terminal);
    };
    Status->ConnectDevice(Scale, {Scale});
    Status->SetStackVersion("2.4.1");
    EXPECT_EQ(Status->Status().StackVersion, "2.4.1");
    EXPECT_EQ(Status->Status().Devices, TDevices{Scale});
}

TEST_F(StatusRecord, CodesFiftySixToSixtyNineAreWarnings) {
    struct TCase {
        TResultCode Code;
        bool Warning;
    };
    const TCase cases[] = {{0, false}, {55, false}, {56, true},
                           {69, true}, {70, false}, {4294967295u, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        const TStatus before = Status->Status();
        const int errorRows = List("ListViewErrors")->topLevelItemCount();
        const int warningRows = List("ListViewWarnings")->topLevelItemCount();
        Status->SetError(c.Code);
        const TStatus& after = Status->Status();
        EXPECT_EQ(after.Updated, c.Warning ? suWarning : suError);
        EXPECT_EQ(after.Warning, c.Warning ? c.Code : before.Warning);
        EXPECT_EQ(after.Error, c.Warning ? before.Error : c.Code);
        QTreeWidget* grown = List(c.Warning ? "ListViewWarnings" : "ListViewErrors");
        EXPECT_EQ(List("ListViewErrors")->topLevelItemCount(), errorRows + (c.Warning ? 0 : 1));
        EXPECT_EQ(List("ListViewWarnings")->topLevelItemCount(), warningRows + (c.Warning ? 1 : 0));
        const QStringList row = RowTexts(grown, grown->topLevelItemCount() - 1);
        ASSERT_EQ(row.size(), 2);
        EXPECT_TRUE(IsTimeStamp(row[0])) << row[0].toStdString();
        EXPECT_EQ(row[1], ResultCodeText(c.Code));
    }
}

// With logging on, a stack error is reported twice: first as itself, then as the log line it
// made. With logging off there is one report and no line; the row is added either way.
TEST_F(StatusRecord, StackErrorIsLoggedOnlyWhileLogging) {
    for (const bool logging : {false, true}) {
        SCOPED_TRACE(logging);
        Status->SetLogging(logging);
        std::vector<TStatusUpdated> seen;
        std::vector<QString> lines;
        Status->OnStatus = [&](TStatus s) {
            seen.push_back(s.Updated);
            lines.push_back(s.LogString);
        };
        const int logRows = List("ListViewLog")->topLevelItemCount();
        Status->SetError(20);
        EXPECT_EQ(List("ListViewErrors")->topLevelItemCount(), logging ? 2 : 1);
        if (!logging) {
            EXPECT_EQ(seen, std::vector<TStatusUpdated>{suError});
            EXPECT_TRUE(Status->Status().LogString.isEmpty());
            EXPECT_EQ(List("ListViewLog")->topLevelItemCount(), logRows);
            EXPECT_FALSE(QFile::exists(LogPath()));
            continue;
        }
        EXPECT_EQ((seen), (std::vector<TStatusUpdated>{suError, suLog}));
        EXPECT_EQ(Status->Status().Updated, suLog);
        const QStringList fields = lines.back().split(u'\t');
        ASSERT_EQ(fields.size(), 12);
        EXPECT_EQ(fields[2], "KLX stack error");
        EXPECT_EQ(fields[10], "Timeout");
        EXPECT_EQ(List("ListViewLog")->topLevelItemCount(), logRows + 1);
        EXPECT_TRUE(LogBytes().endsWith((lines.back() + "\r\n").toLatin1()));
    }
}

TEST_F(StatusRecord, CountersShowTheirValueAndWrapToZero) {
    QTreeWidget* counts = List("ListViewCounts");
    Status->show();
    Status->SetTransferRxCount(4294967295u);
    EXPECT_EQ(counts->topLevelItem(3)->text(1), "4294967295");
    Status->SetTransferRxCount(Status->TransferRxCount() + 1);
    EXPECT_EQ(Status->TransferRxCount(), 0u);
    EXPECT_EQ(counts->topLevelItem(3)->text(1), "0");
    // A counter that has not changed yet shows nothing.
    EXPECT_EQ(ColumnTexts(counts, 1), (QStringList{"", "", "", "0"}));
}

// Counts written while the window is hidden are all there when it is shown again, and a start
// in between empties them as it does in a shown window.
TEST_F(StatusRecord, HiddenWindowShowsTheLatestCountsWhenShown) {
    QTreeWidget* counts = List("ListViewCounts");
    Status->show();
    Status->SetManagementTxCount(3);
    Status->hide();
    for (std::uint32_t i = 1; i <= 1000; ++i) Status->SetTransferRxCount(i);
    Status->SetManagementRxCount(7);
    Status->show();
    EXPECT_EQ(ColumnTexts(counts, 1), (QStringList{"3", "7", "", "1000"}));

    Status->hide();
    Status->SetTransferTxCount(5);
    Status->SetInitialized(true);
    Status->SetManagementRxCount(8);
    Status->show();
    EXPECT_EQ(ColumnTexts(counts, 1), (QStringList{"", "8", "", ""}));
}

TEST_F(StatusRecord, DevicesListMirrorsTheLatestList) {
    QTreeWidget* devices = List("ListViewDevices");
    Status->ConnectDevice(Interface, {Interface});
    Status->ConnectDevice(Scale, {Interface, Scale});
    Status->ConnectDevice(Scale, {Interface, Scale});  // the same list again: no doubled rows
    EXPECT_EQ(ColumnTexts(devices, 0), (QStringList{"100-001-7", "200-003-1234"}));
    EXPECT_EQ(ColumnTexts(devices, 1),
              (QStringList{DeviceDescription(Interface), DeviceDescription(Scale)}));

    // The list follows the stack's order, not the order of the calls.
    Status->ConnectDevice(Terminal, {Terminal, Scale, Interface});
    EXPECT_EQ(ColumnTexts(devices, 0), (QStringList{"201-001-2", "200-003-1234", "100-001-7"}));

    Status->DisconnectDevice(Scale, {Terminal, Interface});
    EXPECT_EQ(ColumnTexts(devices, 0), (QStringList{"201-001-2", "100-001-7"}));
    EXPECT_EQ(Status->Status().Device, Scale);

    Status->ConnectDevice(Scale, {});
    EXPECT_EQ(devices->topLevelItemCount(), 0);
    EXPECT_EQ(Status->Status().Device, Scale);
    EXPECT_TRUE(Status->Status().Devices.empty());
}

TEST_F(StatusRecord, InitializedEmptiesValueCellsButKeepsTheRecord) {
    Status->SetStackVersion("2.4.1");
    Status->SetDllVersion("1.9.0");
    Status->SetKlxWinVersion("1.0.0");
    Status->SetManagementTxCount(1);
    Status->SetTransferRxCount(2);
    for (const bool value : {true, true, false}) {  // also when the value does not change
        Status->SetStackVersion("2.4.1");
        Status->SetTransferRxCount(2);
        Status->SetInitialized(value);
        EXPECT_EQ(Status->Initialized(), value);
        EXPECT_EQ(ColumnTexts(List("ListViewVersions"), 1), (QStringList{"", "", ""}));
        EXPECT_EQ(ColumnTexts(List("ListViewCounts"), 1), (QStringList{"", "", "", ""}));
        // The captions stay.
        EXPECT_EQ(List("ListViewVersions")->topLevelItem(0)->text(0), "stack version");
    }
    EXPECT_EQ(Status->Status().StackVersion, "2.4.1");
    EXPECT_EQ(Status->Status().DllVersion, "1.9.0");
    EXPECT_EQ(Status->Status().KlxWinVersion, "1.0.0");
    EXPECT_EQ(Status->ManagementTxCount(), 1u);
    EXPECT_EQ(Status->TransferRxCount(), 2u);
}

// Past the cap the oldest rows go, and a first row counts them, until the list is cleared; the
// log file keeps every line.
TEST_F(StatusRecord, ErrorAndWarningListsKeepTheNewestRows) {
    constexpr int Cap = TKlxWin_Status::StackListRowCap;
    Status->SetLogging(true);
    for (int i = 0; i < Cap + 3; ++i) {
        Status->AddErrorRow(QString::number(i));
        Status->SetError(63);
    }
    QTreeWidget* errors = List("ListViewErrors");
    QTreeWidget* warnings = List("ListViewWarnings");
    for (QTreeWidget* list : {errors, warnings}) {
        SCOPED_TRACE(list->objectName().toStdString());
        ASSERT_EQ(list->topLevelItemCount(), Cap + 1);
        EXPECT_EQ(RowTexts(list, 0), (QStringList{"", "3 older rows dropped"}));
        EXPECT_TRUE(IsTimeStamp(list->topLevelItem(1)->text(0)));
    }
    EXPECT_EQ(errors->topLevelItem(1)->text(1), "3");
    EXPECT_EQ(errors->topLevelItem(Cap)->text(1), QString::number(Cap + 2));
    EXPECT_EQ(LogBytes().count(ResultCodeText(63).toLatin1()), Cap + 3);

    Status->SetError(63);
    EXPECT_EQ(RowTexts(warnings, 0), (QStringList{"", "4 older rows dropped"}));
    EXPECT_EQ(warnings->topLevelItemCount(), Cap + 1);
    Status->findChild<QPushButton*>("ButtonWarningsClear")->click();
    Status->SetError(63);
    ASSERT_EQ(warnings->topLevelItemCount(), 1);
    EXPECT_TRUE(IsTimeStamp(warnings->topLevelItem(0)->text(0)));
    EXPECT_EQ(errors->topLevelItemCount(), Cap + 1);
}

TEST_F(StatusRecord, ClearButtonsEmptyTheListsOnly) {
    struct TCase {
        const char* Button;
        const char* List;
        TResultCode Code;
        TResultCode TStatus::*Field;
    };
    const TCase cases[] = {{"ButtonErrorsClear", "ListViewErrors", 21, &TStatus::Error},
                           {"ButtonWarningsClear", "ListViewWarnings", 63, &TStatus::Warning}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button);
        Status->SetError(c.Code);
        Status->SetError(c.Code);
        auto* button = Status->findChild<QPushButton*>(c.Button);
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_EQ(List(c.List)->topLevelItemCount(), 0);
        EXPECT_EQ(Status->Status().*c.Field, c.Code);
        // Only the next one is listed.
        Status->SetError(c.Code);
        EXPECT_EQ(List(c.List)->topLevelItemCount(), 1);
    }
    // The other lists keep their rows.
    Status->ConnectDevice(Scale, {Scale});
    Status->findChild<QPushButton*>("ButtonErrorsClear")->click();
    EXPECT_EQ(List("ListViewDevices")->topLevelItemCount(), 1);
    EXPECT_EQ(List("ListViewWarnings")->topLevelItemCount(), 1);
}

}  // namespace
