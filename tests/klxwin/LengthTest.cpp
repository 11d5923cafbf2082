// Lengths that do not fit: a value shorter than its type, and a block chunk longer than a
// record carries (8 bytes), are length mismatches; nothing is made of the bytes that are there.
#include "EngineFixture.h"
#include "klxwin/KlxWinDispatch.h"
#include "klxwin/KlxWinRequest.h"
#include "klxwin/ResultCodes.h"

namespace {

using LengthTest = EngineFixture;

TEST_F(LengthTest, AValueShorterThanItsTypeIsALengthMismatch) {
    std::vector<std::pair<std::uint32_t, TResultCode>> confirmed;
    int indicated = 0;
    auto* d = RegisterParameterUInt32(200, 12, 0, "u32", acRW);
    d->OnReadConfirmation = [&](PParameterUInt32, TKluid, std::uint32_t v, TResultCode e) {
        confirmed.push_back({v, e});
    };
    d->OnWriteIndication = [&](PParameterUInt32, TKluid, std::uint32_t, bool) {
        ++indicated;
        return TResultCode{0};
    };
    TConfirmationRecord c{};
    c.Kluid = kScale;
    c.Index = 12;
    std::fill(std::begin(c.Dat), std::end(c.Dat), 0x11);
    c.Len = 2;
    ReadConfirmation(&c);
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0], (std::pair<std::uint32_t, TResultCode>{0, rcDataLengthMismatch}));

    TIndicationRecord w{};
    w.Confirmed = 1;
    w.Kluid = kScale;
    w.Index = 12;
    std::fill(std::begin(w.Dat), std::end(w.Dat), 0x11);
    w.Len = 3;
    EXPECT_EQ(WriteIndication(&w), 0u);
    EXPECT_EQ(indicated, 0);
    ASSERT_FALSE(Stack().Calls.empty());
    EXPECT_EQ(Stack().Calls.back().As<TResponseRecord>().Result, 311u);
}

TEST_F(LengthTest, AnOverlongChunkEndsTheTransferWithALengthMismatch) {
    std::vector<std::pair<TBlockData, TResultCode>> ended;
    auto* block = RegisterParameterBlock(200, 30, 0, 2, "table", acRW);
    block->OnReadConfirmation = [&](PParameterBlock, TKluid, const TBlockData& data,
                                    TResultCode e) {
        ended.push_back({data, e});
    };
    block->OnWriteConfirmation = [&](PParameterBlock, TKluid, TResultCode e) {
        ended.push_back({{}, e});
    };
    for (const bool read : {true, false}) {
        SCOPED_TRACE(read ? "read" : "write");
        ended.clear();
        const TBlockData value(20, 7);
        ASSERT_EQ(read ? ReadRequestBlock(block, kScale, 250)
                       : WriteRequestBlock(block, kScale, 250, value),
                  0u);
        const auto requests = Stack().Calls.size();
        TConfirmationRecord r{};
        r.Kluid = kScale;
        r.Index = 30;
        r.Subindex = 0;
        std::fill(std::begin(r.Dat), std::end(r.Dat), 1);
        r.Len = 9;  // one byte more than Dat holds: the next byte is padding
        read ? ReadConfirmation(&r) : WriteConfirmation(&r);
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].second, TResultCode{rcDataLengthMismatch});
        EXPECT_TRUE(ended[0].first.empty());
        EXPECT_FALSE(BlockTransfer().BlockBusy);
        EXPECT_EQ(Stack().Calls.size(), requests);  // no next chunk asked for
    }
}

}  // namespace
