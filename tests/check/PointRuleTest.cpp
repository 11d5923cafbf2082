#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "check/PointRule.h"

namespace {

using TSignal = std::function<std::optional<double>(std::int64_t)>;

// Drives the rule as the program does: a poll every 500 ms answered 5 ms later, a reference
// reading every 500 ms in between, the scale's stable flag every 200 ms.
class PointRuleTest : public ::testing::Test {
  protected:
    void SetUp() override { Rule.SetDivision(1.0); }

    // Runs on to `until` (ms) and returns the decisions that took or refused a point.
    std::vector<TPointDecision> RunUntil(std::int64_t until) {
        std::vector<TPointDecision> decisions;
        for (; Now < until; ++Now) {
            if (Now % 200 == 0) Rule.Stability(Now, Stable);
            if (Now % 500 == 250)
                if (const auto reading = Reference(Now)) Rule.Reference(Now, *reading);
            if (Now % 500 == 0) Rule.PollSent(Now);
            if (Now % 500 == 5) {
                const TPointDecision decision = Rule.Weight(Now, Weight(Now));
                if (decision.Kind == TPointDecision::None) continue;
                if (decision.Kind == TPointDecision::Take) Rule.SetLastLoad(decision.Load);
                decisions.push_back(decision);
            }
        }
        return decisions;
    }

    static TSignal Constant(double value) {
        return [value](std::int64_t) { return value; };
    }

    TPointRule Rule;
    std::int64_t Now = 0;
    bool Stable = true;
    TSignal Weight = Constant(500.2);
    TSignal Reference = Constant(500.0);
};

TEST_F(PointRuleTest, TakesAPointOnceBothHeldForASecondAndNotAgainAtTheSameLoad) {
    // The first weight at 5 ms; a second later (1005 ms) the weight has held, and the reference
    // reading in force then came at 250 ms: at 1505 ms both have held for a second.
    const auto decisions = RunUntil(1500);
    EXPECT_TRUE(decisions.empty());
    const auto later = RunUntil(10000);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].Kind, TPointDecision::Take);
    EXPECT_FALSE(later[0].Manual);
    EXPECT_DOUBLE_EQ(later[0].Load, 500.0);
    EXPECT_DOUBLE_EQ(later[0].Weight, 500.2);
}

TEST_F(PointRuleTest, ANewPointNeedsMoreThanTenDivisionsFromTheLast) {
    ASSERT_EQ(RunUntil(3000).size(), 1u);
    for (const auto& [load, taken] : {std::pair{510.0, false}, {489.9, true}, {500.0, true}}) {
        Reference = Constant(load);
        Weight = Constant(load);
        EXPECT_EQ(RunUntil(Now + 3000).size(), taken ? 1u : 0u) << "load " << load;
    }
}

TEST_F(PointRuleTest, NoAutomaticPointWithoutStabilityOrWhileAReadingMoves) {
    // The weight wanders by 0.6 of a division from poll to poll.
    Weight = [](std::int64_t t) { return 500.0 + ((t / 500) % 2) * 0.6; };
    Stable = false;
    EXPECT_TRUE(RunUntil(5000).empty());
    Stable = true;
    EXPECT_TRUE(RunUntil(10000).empty());
    // Within half a division it holds.
    Weight = [](std::int64_t t) { return 500.0 + ((t / 500) % 2) * 0.5; };
    EXPECT_EQ(RunUntil(15000).size(), 1u);
}

TEST_F(PointRuleTest, NoPointFromAFailedReadNorUntilTheWeightHeldAgainAfterIt) {
    // Every read fails: nothing, even when the user asks.
    Weight = [](std::int64_t) { return std::nullopt; };
    EXPECT_TRUE(RunUntil(5000).empty());
    Rule.RequestCapture();
    const auto refused = RunUntil(5500);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].Kind, TPointDecision::Refuse);
    EXPECT_FALSE(Rule.CapturePending());

    // Reads come back: a point only after a whole second of good weights.
    Weight = Constant(500.2);
    EXPECT_TRUE(RunUntil(6500).empty());
    EXPECT_EQ(RunUntil(7000).size(), 1u);
}

TEST_F(PointRuleTest, NoPointFromAStaleReference) {
    // The indicator answers once (at 250 ms) and falls silent; the scale's reads fail for the
    // first second. When the weight has held for a second (2005 ms), the reference's reading
    // would still fit, but it is 1.75 s old.
    Reference = [](std::int64_t t) { return t < 600 ? std::optional(500.0) : std::nullopt; };
    Weight = [](std::int64_t t) { return t < 1000 ? std::nullopt : std::optional(500.2); };
    EXPECT_TRUE(RunUntil(10000).empty());
    Rule.RequestCapture();
    const auto refused = RunUntil(10500);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].Kind, TPointDecision::Refuse);
    EXPECT_TRUE(refused[0].Reason.contains(QStringLiteral("reference")));

    // It answers again: the point comes.
    Reference = Constant(500.0);
    EXPECT_EQ(RunUntil(13000).size(), 1u);
}

TEST_F(PointRuleTest, ALostReferenceHoldsNoReading) {
    RunUntil(600);
    // The indicator's window is hidden: the reading at 250 ms is gone, no other comes.
    Rule.ReferenceLost();
    Reference = [](std::int64_t) { return std::nullopt; };
    Rule.RequestCapture();
    const auto refused = RunUntil(1100);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].Kind, TPointDecision::Refuse);
}

TEST_F(PointRuleTest, NoPointFromAWeightOlderThanTheLastPoll) {
    RunUntil(3000);  // the point at this load is taken
    Reference = Weight = Constant(1000.0);
    RunUntil(6000);
    Rule.SetLastLoad(std::nullopt);
    Rule.RequestCapture();
    // A second poll goes out before the first is answered: the first answer is old.
    Rule.PollSent(Now);
    Rule.PollSent(Now + 1);
    EXPECT_EQ(Rule.Weight(Now + 2, 999.0).Kind, TPointDecision::None);
    EXPECT_TRUE(Rule.CapturePending());
    const TPointDecision latest = Rule.Weight(Now + 3, 1000.1);
    EXPECT_EQ(latest.Kind, TPointDecision::Take);
    EXPECT_TRUE(latest.Manual);
    EXPECT_DOUBLE_EQ(latest.Weight, 1000.1);
}

TEST_F(PointRuleTest, ACaptureTakesTheNextWeightWhateverTheStabilityAndDistance) {
    ASSERT_EQ(RunUntil(3000).size(), 1u);
    Stable = false;
    Rule.RequestCapture();
    const auto decisions = RunUntil(3500);
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].Kind, TPointDecision::Take);
    EXPECT_TRUE(decisions[0].Manual);
    EXPECT_DOUBLE_EQ(decisions[0].Load, 500.0);
}

TEST_F(PointRuleTest, NothingAutomaticWhenSwitchedOffOrWhileTheDivisionIsUnknown) {
    Rule.SetAutomatic(false);
    EXPECT_TRUE(RunUntil(5000).empty());
    Rule.SetAutomatic(true);
    Rule.SetDivision(0);
    EXPECT_TRUE(RunUntil(10000).empty());
    Rule.SetDivision(1);
    EXPECT_EQ(RunUntil(11000).size(), 1u);
}

}  // namespace
