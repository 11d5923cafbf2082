#include <QLabel>

#include "AppFixture.h"

namespace {

using DiscoveryTest = AppFixture;

const QString kNoPcInterface = "No pc interface found!\r\nPress OK to close this software.";
const QString kNoScale = "No QS 540 found! \r\nPress OK to close this software.";
const QString kSecondScale =
    "More than one QS 540 found!\r\nThis software accepts only one QS 540.\r\nPress OK to close "
    "this software.";
const QString kSecondPcInterface =
    "More than one pc interface found!\r\nThis software accepts only one pc interface.\r\nPress "
    "OK to close this software.";

TEST_F(DiscoveryTest, DefaultNetworkIsFoundAndConfiguredWithoutAMessage) {
    Start();
    Advance(1000);
    EXPECT_EQ(Form->StatusPanels[0]->text(), "pc interface : 100-001-1111");
    EXPECT_EQ(Form->StatusPanels[1]->text(), "QS 540 : 200-002-1234");
    EXPECT_EQ(Form->StatusPanels[2]->text(), "KLX status on/off : F4/F5  check : F6 ");
    EXPECT_TRUE(Form->Configured);
    EXPECT_FALSE(Form->Timeout.isActive());
    // The network interface of class 101 is not collected.
    EXPECT_EQ(Form->PcInterfaceKluid, std::vector<TKluid>{0x64010457});
    EXPECT_EQ(Form->QS540Kluid, std::vector<TKluid>{0xC80204D2});
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Closed, 0);
}

TEST_F(DiscoveryTest, ScaleFirstConfiguresAtThePcInterface) {
    Start(R"({"devices": [{"kluid": "200-001-7", "join_ms": 100},
                          {"kluid": "100-001-3", "join_ms": 300}]})");
    Advance(200);
    EXPECT_EQ(Form->StatusPanels[1]->text(), "QS 540 : 200-001-7");
    EXPECT_EQ(Form->StatusPanels[0]->text(), "");
    EXPECT_FALSE(Form->Configured);
    EXPECT_TRUE(Form->Timeout.isActive());
    Advance(200);
    EXPECT_TRUE(Form->Configured);
    EXPECT_FALSE(Form->Timeout.isActive());
}

TEST_F(DiscoveryTest, OnlyAPcInterfaceWithinTheTimeOut) {
    Start(R"({"devices": [{"kluid": "100-001-3", "join_ms": 100}]})");
    Advance(500);
    Form->TimeoutTimer();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, kNoScale);
    EXPECT_EQ(Messages[0].Icon, TMessageIcon::Error);
    EXPECT_EQ(Closed, 1);
    EXPECT_FALSE(Form->Timeout.isActive());
}

TEST_F(DiscoveryTest, ANetworkInterfaceIsNoPcInterface) {
    Start(R"({"devices": [{"kluid": "101-001-3", "join_ms": 100},
                          {"kluid": "200-001-7", "join_ms": 200}]})");
    Advance(500);
    EXPECT_TRUE(Form->PcInterfaceKluid.empty());
    EXPECT_FALSE(Form->Configured);
    Form->TimeoutTimer();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, kNoPcInterface);
}

TEST_F(DiscoveryTest, NothingAtAllWithinTheTimeOut) {
    Start(R"({"devices": []})");
    Advance(500);
    Form->TimeoutTimer();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, kNoPcInterface);
    EXPECT_EQ(Closed, 1);
}

TEST_F(DiscoveryTest, ASecondScaleClosesTheProgram) {
    Start(R"({"devices": [{"kluid": "100-001-3", "join_ms": 50},
                          {"kluid": "200-001-7", "join_ms": 100},
                          {"kluid": "200-001-8", "join_ms": 300}]})");
    Advance(400);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, kSecondScale);
    EXPECT_EQ(Closed, 1);
}

TEST_F(DiscoveryTest, ASecondPcInterfaceAfterConfigurationClosesTheProgram) {
    Start(R"({"devices": [{"kluid": "100-001-3", "join_ms": 50},
                          {"kluid": "200-001-7", "join_ms": 100},
                          {"kluid": "100-002-9", "join_ms": 1000}]})");
    Advance(500);
    EXPECT_TRUE(Form->Configured);
    EXPECT_TRUE(Messages.empty());
    Advance(600);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, kSecondPcInterface);
    EXPECT_EQ(Closed, 1);
}

TEST_F(DiscoveryTest, AScaleThatRejoinsIsTheOneAlreadyKnown) {
    Start(R"({"devices": [{"kluid": "100-001-3", "join_ms": 50},
                          {"kluid": "200-001-7", "join_ms": 100, "leave_ms": 300,
                           "rejoin_ms": 500}]})");
    Advance(700);
    EXPECT_EQ(Form->QS540Kluid, std::vector<TKluid>{0xC8010007});
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Closed, 0);
}

TEST_F(DiscoveryTest, StartFailureIsShownAndTheTimeOutReportsNoPcInterface) {
    qputenv("KORVELCOM_LIBRARY", "/nonexistent/libkorvelCom.so");
    Form = std::make_unique<TFormMain>();
    Form->FormShow();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "Library not loadable");
    Form->TimeoutTimer();
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1].Text, kNoPcInterface);
}

}  // namespace
