#include <gtest/gtest.h>

#include "check/PermissibleError.h"

namespace {

struct TEdgeCase {
    TAccuracyClass Class;
    double HalfUpTo;  // 0.5 e up to and with this load in e
    double OneUpTo;   // 1 e up to and with this load in e
};

constexpr TEdgeCase kEdges[] = {
    {TAccuracyClass::I, 50000, 200000},
    {TAccuracyClass::II, 5000, 20000},
    {TAccuracyClass::III, 500, 2000},
    {TAccuracyClass::IIII, 50, 200},
};

TEST(PermissibleError, BandEdgesOfEveryClassInitialAndInService) {
    for (const auto& edge : kEdges) {
        for (const auto verification : {TVerification::Initial, TVerification::InService}) {
            const double factor = verification == TVerification::InService ? 2 : 1;
            const struct {
                double Load;
                double Mpe;
            } cases[] = {
                {0, 0.5},
                {edge.HalfUpTo, 0.5},  // an upper edge belongs to its band
                {edge.HalfUpTo + 0.1, 1.0},
                {edge.OneUpTo, 1.0},
                {edge.OneUpTo + 0.1, 1.5},
                {edge.OneUpTo * 10, 1.5},
                {-edge.HalfUpTo, 0.5},  // a negative load counts by its magnitude
                {-edge.HalfUpTo - 1, 1.0},
            };
            for (const auto& c : cases)
                EXPECT_DOUBLE_EQ(MaximumPermissibleError(edge.Class, verification, c.Load),
                                 c.Mpe * factor)
                    << "class " << AccuracyClassText(edge.Class).toStdString() << ", "
                    << VerificationText(verification).toStdString() << ", load " << c.Load << " e";
        }
    }
}

TEST(PermissibleError, ClassTextsGoBothWays) {
    for (const auto& edge : kEdges)
        EXPECT_EQ(AccuracyClassFromText(AccuracyClassText(edge.Class)), edge.Class);
    EXPECT_EQ(AccuracyClassFromText(QStringLiteral("iii")), std::nullopt);
    EXPECT_EQ(AccuracyClassFromText(QStringLiteral("V")), std::nullopt);
}

}  // namespace
