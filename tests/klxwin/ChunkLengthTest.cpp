// A block confirmation whose Len is more than a record carries (8 bytes) is a length mismatch:
// the transfer ends with it, and nothing past the record's data is taken.
#include "EngineFixture.h"
#include "klxwin/KlxWinDispatch.h"
#include "klxwin/KlxWinRequest.h"
#include "klxwin/ResultCodes.h"

namespace {

using ChunkLengthTest = EngineFixture;

TEST_F(ChunkLengthTest, AnOverlongChunkEndsTheTransferWithALengthMismatch) {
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
