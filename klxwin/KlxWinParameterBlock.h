// Block parameters: values longer than one transfer, one chunk per subindex of a range.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "klxwin/KlxWinRegistry.h"
#include "klxwin/KlxWinTypes.h"

struct TParameterBlock;
using PParameterBlock = TParameterBlock*;

using TOnReadIndicationBlock = std::function<TResultCode(PParameterBlock, TKluid, std::uint32_t)>;
using TOnWriteIndicationBlock = std::function<TResultCode(
    PParameterBlock, TKluid, std::uint32_t Subindex, const TKlxData& Dat, std::uint8_t Len)>;
using TOnReadConfirmationBlock =
    std::function<void(PParameterBlock, TKluid, const TBlockData& Data, TResultCode)>;
using TOnWriteConfirmationBlock = std::function<void(PParameterBlock, TKluid, TResultCode)>;

struct TParameterBlock {
    std::uint8_t DeviceClass = 0;  // 0 = any class
    std::uint8_t Index = 0;
    std::uint32_t SubindexA = 0;  // first chunk
    std::uint32_t SubindexB = 0;  // last chunk
    QString Name;
    QString TypeStr;
    TAccess Access = acRO;
    PParameterBlock Next = nullptr;
    TOnReadIndicationBlock OnReadIndication;
    TOnWriteIndicationBlock OnWriteIndication;
    TOnReadConfirmationBlock OnReadConfirmation;
    TOnWriteConfirmationBlock OnWriteConfirmation;

    // Unlike the typed descriptors, a KLUID of 0 is no wildcard here.
    bool Matches(TKluid kluid, std::uint8_t index, std::uint32_t subindex) const {
        return (DeviceClass == 0 || DeviceClass == KluidClass(kluid)) && Index == index &&
               SubindexA <= subindex && subindex <= SubindexB;
    }
};

// Bytes carried by the chunk of a subindex: 8, 7, 6, 5, or 0 beyond FFFFFF.
std::uint8_t BlockChunkSize(std::uint32_t subindex);

// Bytes carried by the subindices A .. B together; 0 when B < A or either has no chunk.
std::uint32_t BlockByteCount(std::uint32_t a, std::uint32_t b);

PParameterBlock FindParameterBlock(TKluid kluid, std::uint8_t index, std::uint32_t subindex);
PParameterBlock RegisterParameterBlock(std::uint8_t deviceClass, std::uint8_t index,
                                       std::uint32_t subindexA, std::uint32_t subindexB,
                                       const QString& name, TAccess access,
                                       TOnReadIndicationBlock onReadIndication = {},
                                       TOnWriteIndicationBlock onWriteIndication = {},
                                       TOnReadConfirmationBlock onReadConfirmation = {},
                                       TOnWriteConfirmationBlock onWriteConfirmation = {});
void DisposeParametersBlock();

// The one block transfer that may run at a time.
struct TBlockTransferState {
    bool BlockBusy = false;
    std::uint32_t BlockTimeout = 0;  // for every chunk request of the running transfer
    TBlockData BlockData;            // read: the chunks so far; write: the whole value
};
TBlockTransferState& BlockTransfer();
