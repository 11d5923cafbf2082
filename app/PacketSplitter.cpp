#include "app/PacketSplitter.h"

void TPacketSplitter::Feed(const QByteArray& bytes) {
    for (char byte : bytes) {
        if (byte == FEndMarker) {
            const QString packet = QString::fromLatin1(FPending);
            FPending.clear();
            FOnPacket(packet);
            continue;
        }
        FPending.append(byte);
        if (FPending.size() >= kSizeLimit) FPending.clear();
    }
}
