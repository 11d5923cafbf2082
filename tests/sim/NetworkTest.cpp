// The network as the program sees it: joins and leaves with their lists and counters, callbacks
// only inside the runner and never nested, scenario files, injected events, determinism.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "SimClient.h"

namespace simtest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class NetworkTest : public SimTest {};

TEST_F(NetworkTest, DefaultScenarioJoinsPcInterfaceNetworkInterfaceThenScale) {
    ASSERT_EQ(Client.Start(), 0u);
    Run(99);
    EXPECT_THAT(Client.Connected, IsEmpty());
    for (int Ms = 0; Ms < 2000; ++Ms) Run(1);

    // Each notification already sees the network after the change.
    EXPECT_THAT(Client.Log, Contains("t=100 DeviceConnected 64010457 [64010457]"));
    EXPECT_THAT(Client.Log, Contains("t=300 DeviceConnected 65010002 [64010457 65010002]"));
    EXPECT_THAT(Client.Log,
                Contains("t=800 DeviceConnected c80204d2 [64010457 65010002 c80204d2]"));
    EXPECT_THAT(Client.Connected, ElementsAre(0x64010457u, 0x65010002u, 0xC80204D2u));
    EXPECT_EQ(Client.ManagementRx, 3u);
    EXPECT_EQ(Client.ManagementTx, 3u);
    EXPECT_EQ(KorvelCom_GetNumberOfConnectedDevices(), 3u);
    EXPECT_EQ(Client.MaxDepth, 1);
}

TEST_F(NetworkTest, DevicesLeaveAndRejoinFromScenarioAndControlFunctions) {
    Start(R"({"devices": [
        {"kluid": "100-001-1", "join_ms": 10},
        {"kluid": "200-002-7", "join_ms": 20, "leave_ms": 500, "rejoin_ms": 900}]})");
    Run(1000);
    EXPECT_THAT(Client.Log, Contains("t=500 DeviceDisconnected c8020007 [64010001]"));
    EXPECT_THAT(Client.Log, Contains("t=900 DeviceConnected c8020007 [64010001 c8020007]"));

    ASSERT_EQ(KorvelSim_DisconnectDevice(PcInterface), 0u);
    ASSERT_EQ(KorvelSim_ConnectDevice(OtherScale), 0u);
    EXPECT_EQ(KorvelSim_ConnectDevice(Scale), 10u) << "already in the network";
    EXPECT_EQ(KorvelSim_DisconnectDevice(0x65000001), 10u) << "never joined";
    const auto Before = Client.Log.size();
    Run(0);
    EXPECT_THAT(
        std::vector<std::string>(Client.Log.begin() + Before, Client.Log.end()),
        ElementsAre("t=1000 ManagementRx", "t=1000 ManagementTx",
                    "t=1000 DeviceDisconnected 64010001 [c8020007]", "t=1000 ManagementRx",
                    "t=1000 ManagementTx", "t=1000 DeviceConnected c8020008 [c8020007 c8020008]"));
    EXPECT_EQ(Client.ManagementRx, 6u);
    EXPECT_EQ(Client.ManagementTx, 6u);
}

TEST_F(NetworkTest, NoCallbackOutsideTheRunnerAndNoneNested) {
    Start(R"({"devices": [{"kluid": "200-002-7", "join_ms": 0}]})");
    std::uint32_t NestedRunner = 0;
    std::uint32_t RequestInCallback = 99;
    Client.OnConnected = [&](std::uint32_t Kluid) {
        // The program configures the scale from inside this notification.
        RequestInCallback = Read(Kluid, 22, 0);
        EXPECT_THAT(Client.ReadConfirmations, IsEmpty()) << "delivered inside the request";
        NestedRunner = KorvelCom_Runner(10);
    };
    int Chained = 0;
    Client.OnReadConfirmation = [&](const TConfirmationRecord& C) {
        if (Chained++ < 3) {
            EXPECT_EQ(Read(C.Kluid, 22, 0), 0u);
        }
    };

    // Control functions and requests queue their effects; only the runner delivers them.
    ASSERT_EQ(KorvelSim_InjectStackError(60, 0), 0u);
    EXPECT_THAT(Client.Log, IsEmpty());
    Run(0);
    EXPECT_EQ(RequestInCallback, 0u);
    EXPECT_EQ(NestedRunner, 203u) << "a runner call from inside a callback runs nothing";
    EXPECT_EQ(KorvelSim_Now(), 0u);
    Run(100);
    EXPECT_EQ(Client.ReadConfirmations.size(), 4u);
    EXPECT_EQ(Client.MaxDepth, 1);
    EXPECT_THAT(Client.StackErrors, ElementsAre(60u));
}

TEST_F(NetworkTest, ExceptionFromACallbackStopsInTheLibrary) {
    Start(R"({"devices": [{"kluid": "200-002-7", "join_ms": 0}]})");
    Client.OnConnected = [](std::uint32_t) { throw std::runtime_error("handler failed"); };
    ASSERT_EQ(Read(Scale, 22, 0), 22u) << "nobody has joined yet";
    EXPECT_EQ(KorvelCom_Runner(0), 203u) << "the runner reports that a callback threw";
    ASSERT_EQ(Read(Scale, 22, 0), 0u);
    Run(5);
    ASSERT_EQ(Client.ReadConfirmations.size(), 1u);
    EXPECT_EQ(Client.ReadConfirmations[0].Result, 0u);
}

TEST_F(NetworkTest, ScenarioIndicationsAndStackErrorsArriveAtTheirTimes) {
    Start(R"({
      "devices": [{"kluid": "200-002-7", "join_ms": 0}],
      "stack_errors": [{"at_ms": 50, "code": 60}, {"at_ms": 70, "code": 33}],
      "indications": [
        {"at_ms": 100, "from": "200-002-7", "kind": "write", "index": 99, "subindex": 4,
         "data": [1, 2], "confirmed": true},
        {"at_ms": 150, "from": "200-002-7", "kind": "send", "index": 41, "subindex": 8,
         "data": [1, 2, 3], "len": 7, "confirmed": false},
        {"at_ms": 200, "from": "200-002-7", "kind": "read", "index": 22, "subindex": 0}]})");
    // Answer as the program's dispatch does: a response record, then 0.
    Client.OnWriteIndication = [](const TIndicationRecord& I) {
        TResponseRecord R{I.Kluid, I.Index, {}, I.Subindex, 307};
        EXPECT_EQ(KorvelCom_WriteResponse(&R), 0u);
        return 0u;
    };
    Client.OnReadIndication = [](const TReadIndicationRecord& I) {
        TReadResponseRecord R{};
        R.Kluid = I.Kluid;
        R.Index = I.Index;
        R.Subindex = I.Subindex;
        R.Dat[0] = 1;
        R.Len = 1;
        EXPECT_EQ(KorvelCom_ReadResponse(&R), 0u);
        return 0u;
    };
    Client.OnSendIndication = [](const TIndicationRecord&) { return 311u; };
    Run(300);

    EXPECT_THAT(Client.Log, Contains("t=50 StackError 60"));
    EXPECT_THAT(Client.Log, Contains("t=70 StackError 33"));
    EXPECT_THAT(Client.Log, Contains("t=100 WriteIndication c8020007 99/4 len=2 confirmed=1 0102"));
    EXPECT_THAT(Client.Log,
                Contains("t=150 SendIndication c8020007 41/8 len=7 confirmed=0 01020300000000"));
    EXPECT_THAT(Client.Log, Contains("t=200 ReadIndication c8020007 22/0"));
    EXPECT_EQ(Client.TransferRx, 3u);
    EXPECT_EQ(Client.TransferTx, 2u) << "one per response";

    // Every response and callback result is recorded byte for byte.
    const auto All = Records();
    ASSERT_EQ(All.size(), 5u);
    const TResponseRecord Expected{Scale, 99, {}, 4, 307};
    EXPECT_EQ(All[0].Kind, KORVELSIM_WRITE_RESPONSE);
    EXPECT_EQ(All[0].TimeMs, 100u);
    ASSERT_EQ(All[0].Length, sizeof Expected);
    EXPECT_EQ(std::memcmp(All[0].Bytes, &Expected, sizeof Expected), 0);
    EXPECT_EQ(All[1].Kind, KORVELSIM_WRITE_INDICATION_RESULT);
    EXPECT_EQ(All[2].Kind, KORVELSIM_SEND_INDICATION_RESULT);
    EXPECT_EQ(All[2].Result, 311u);
    EXPECT_EQ(All[3].Kind, KORVELSIM_READ_RESPONSE);
    EXPECT_EQ(All[3].Length, sizeof(TReadResponseRecord));
    EXPECT_EQ(All[4].Kind, KORVELSIM_READ_INDICATION_RESULT);

    // A response to nothing pending is refused.
    const TResponseRecord Stray{Scale, 12, {}, 0, 0};
    EXPECT_EQ(KorvelCom_SendResponse(&Stray), 27u);
}

TEST_F(NetworkTest, InjectedIndicationGoesOutExactlyAsGiven) {
    Start(R"({"devices": [{"kluid": "200-002-7", "join_ms": 0}]})");
    TIndicationRecord R{};
    R.Confirmed = 1;
    R.Kluid = 0xC8FF0001;  // not in the network
    R.Index = 41;
    R.Subindex = 8;
    R.Len = 9;  // more than a record holds
    for (std::uint8_t I = 0; I < 8; ++I) R.Dat[I] = static_cast<std::uint8_t>(0xA0 + I);
    ASSERT_EQ(KorvelSim_InjectIndication(KORVELSIM_SEND, &R, 10), 0u);
    Run(9);
    EXPECT_THAT(Client.SendIndications, IsEmpty());
    Run(1);
    ASSERT_EQ(Client.SendIndications.size(), 1u);
    EXPECT_EQ(std::memcmp(&Client.SendIndications[0], &R, sizeof R), 0);
    EXPECT_EQ(KorvelSim_InjectIndication(7, &R, 0), 10u);
}

// An indication waits for its response until the device time-out in force when it arrived has
// passed, also when a shorter time-out came in between.
TEST_F(NetworkTest, IndicationsWaitForTheirResponseUntilTheirOwnTimeOut) {
    Start(R"({"devices": [{"kluid": "200-002-7", "join_ms": 0}]})");
    const auto Inject = [](std::uint8_t Index) {
        TIndicationRecord R{};
        R.Confirmed = 1;
        R.Kluid = Scale;
        R.Index = Index;
        R.Len = 1;
        ASSERT_EQ(KorvelSim_InjectIndication(KORVELSIM_SEND, &R, 0), 0u);
    };
    const auto Respond = [](std::uint8_t Index) {
        const TResponseRecord R{Scale, Index, {}, 0, 0};
        return KorvelCom_SendResponse(&R);
    };
    Inject(1);  // pending until 2000
    Inject(2);
    Run(1);
    ASSERT_EQ(KorvelCom_SetDeviceTimeout(500), 0u);
    Inject(3);  // pending until 501
    Inject(4);
    Run(1);
    EXPECT_EQ(Respond(4), 0u);
    Run(500);
    EXPECT_EQ(Respond(3), 27u) << "expired at 501";
    EXPECT_EQ(Respond(1), 0u) << "still within its 2000 ms";
    Run(1500);
    EXPECT_EQ(Respond(2), 27u);
    EXPECT_EQ(Respond(1), 27u) << "answered once only";
}

std::string WriteTempFile(const std::string& Name, const std::string& Text) {
    const std::string Path = ::testing::TempDir() + Name;
    std::ofstream(Path, std::ios::binary) << Text;
    return Path;
}

TEST_F(NetworkTest, BadScenarioFileGivesOneMessageAStackErrorAndNoDevices) {
    struct Case {
        const char* Name;
        const char* Text;  // null: no file at all
        const char* Line;
        const char* Problem;
    } const Cases[] = {
        {"missing", nullptr, "", "cannot be read"},
        {"syntax", "{\n  \"devices\": [\n    {\"kluid\": 1,,}\n  ]\n}\n", "line 3", "invalid JSON"},
        {"unknown_key",
         "{\n  \"devices\": [\n    {\"kluid\": \"200-002-7\",\n     \"lattency_ms\": 5}\n  ]\n}\n",
         "line 4", "unknown key \"lattency_ms\""},
        {"out_of_range", "{\n  \"scale\": {\n    \"unit\": 0,\n    \"division\": 0\n  }\n}\n",
         "line 4", "value 0 out of range (1..255)"},
        {"bad_kluid", "{\"devices\": [\n{\"kluid\": \"scale\"}]}", "line 2", "is no KLUID"},
        {"wrong_type", "{\"devices\": [{\"kluid\": 1, \"join_ms\": -5}]}", "line 1",
         "out of range"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Path = C.Text ? WriteTempFile(std::string("korvelsim_") + C.Name, C.Text)
                                        : ::testing::TempDir() + "korvelsim_does_not_exist.json";
        setenv("KORVELCOM_SCENARIO", Path.c_str(), 1);
        KorvelSim_Reset();
        SimClient Client;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(Client.Start(), 0u);
        const std::string Error = ::testing::internal::GetCapturedStderr();
        Run(10000);

        EXPECT_EQ(std::count(Error.begin(), Error.end(), '\n'), 1) << Error;
        EXPECT_THAT(Error, HasSubstr("file \"" + Path + "\""));
        EXPECT_THAT(Error, HasSubstr(C.Line));
        EXPECT_THAT(Error, HasSubstr(C.Problem));
        EXPECT_THAT(Client.StackErrors, ElementsAre(202u));
        EXPECT_THAT(Client.Connected, IsEmpty());
        EXPECT_EQ(Read(Scale, 22, 0), 22u);
        std::remove(Path.c_str());
    }
}

TEST_F(NetworkTest, BadScenarioTextIsRefusedWithItsLine) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(KorvelSim_LoadScenario("{\n\"faults\": [{\"action\": \"explode\"}]}"), 202u);
    const std::string Error = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(Error, HasSubstr("line 2"));
    EXPECT_THAT(Error, HasSubstr("\"explode\" is not one of \"refuse\", \"fail\", \"silent\""));
    EXPECT_EQ(Error, std::string(KorvelSim_LastScenarioError()) + "\n");
    ASSERT_EQ(Client.Start(), 0u);
    Run(5000);
    EXPECT_THAT(Client.StackErrors, ElementsAre(202u));
    EXPECT_THAT(Client.Connected, IsEmpty());
}

TEST_F(NetworkTest, ShippedScenariosLoad) {
    for (const char* Name : {"default.json", "faults.json", "extra_devices.json",
                             "leave_rejoin.json", "indications.json", "stack_errors.json"}) {
        SCOPED_TRACE(Name);
        std::ifstream In(std::string(KORVELCOM_SCENARIO_DIR) + "/" + Name);
        ASSERT_TRUE(In) << "missing";
        const std::string Text((std::istreambuf_iterator<char>(In)), {});
        KorvelSim_Reset();
        EXPECT_EQ(KorvelSim_LoadScenario(Text.c_str()), 0u) << KorvelSim_LastScenarioError();
    }
}

// One run of a busy scenario: noise, periodical weights, a fault, a leave, an indication.
std::vector<std::string> BusyRun(std::vector<TKorvelSimRecord>& RecordsOut) {
    KorvelSim_Reset();
    SimClient Client;
    EXPECT_EQ(KorvelSim_LoadScenario(R"({
      "scale": {"periodical_ms": 150, "load": {"seed": 7, "steps": [
          {"weight": 10, "ramp_ms": 300, "hold_ms": 400, "noise": 0.7},
          {"weight": 900, "ramp_ms": 500, "hold_ms": 300, "noise": 2}]}},
      "devices": [{"kluid": "100-001-1", "join_ms": 5},
                  {"kluid": "200-002-7", "join_ms": 40, "latency_ms": 3},
                  {"kluid": "200-002-8", "join_ms": 60, "leave_ms": 1500}],
      "faults": [{"index": 15, "action": "silent", "count": 1},
                 {"index": 22, "subindex": 1, "action": "fail", "code": 80, "from_ms": 1000}],
      "indications": [{"at_ms": 700, "from": "200-002-8", "kind": "write", "index": 1,
                       "subindex": 2, "data": [9]}]})"),
              0u);
    Client.OnConnected = [](std::uint32_t Kluid) {
        if (Kluid >> 24 != 200) return;
        Write(Kluid, 12, 0, {3, 0, 0, 0}, false);
        Read(Kluid, 15, 0, 300);
        Read(Kluid, 41, 3);
    };
    Client.OnReadConfirmation = [](const TConfirmationRecord& C) {
        if (C.Index == 41) Read(C.Kluid, 41, 3);
        if (C.Index == 41 && C.Kluid == Scale && KorvelSim_Now() % 7 == 0) Read(C.Kluid, 22, 1);
    };
    EXPECT_EQ(Client.Start(), 0u);
    for (std::uint32_t Step : {1u, 7u, 0u, 250u, 13u, 1000u, 3u, 2000u}) KorvelCom_Runner(Step);
    RecordsOut = Records();
    return Client.Log;
}

TEST_F(NetworkTest, SameCallsGiveTheSameCallbacks) {
    std::vector<TKorvelSimRecord> FirstRecords, SecondRecords;
    const auto First = BusyRun(FirstRecords);
    const auto Second = BusyRun(SecondRecords);
    ASSERT_GT(First.size(), 500u);
    EXPECT_EQ(First, Second);
    ASSERT_EQ(FirstRecords.size(), SecondRecords.size());
    for (std::size_t I = 0; I < FirstRecords.size(); ++I)
        EXPECT_EQ(std::memcmp(&FirstRecords[I], &SecondRecords[I], sizeof FirstRecords[I]), 0);
    // The run went through the interesting paths.
    EXPECT_THAT(First, Contains(HasSubstr("SendIndication c8020007 41/8")));
    EXPECT_THAT(First, Contains(HasSubstr("ReadConfirmation c8020007 15/0 len=0 result=20")));
    EXPECT_THAT(First, Contains(HasSubstr("ReadConfirmation c8020007 22/1 len=0 result=80")));
    EXPECT_THAT(First, Contains(HasSubstr("DeviceDisconnected c8020008")));
}

}  // namespace
}  // namespace simtest
