// Indications and confirmations from the stack reach the handlers of the registered descriptors.
//
// Each callback searches the registries in their fixed order (TParameterByte0, Byte2 .. Byte8,
// the integers, the floats, then the blocks) and handles only the first descriptor found.
// Indications that no handler takes are answered through the default responses. The read and
// write confirmations of block descriptors carry block transfers on chunk by chunk.
#pragma once

#include <cstdint>

#include "klxwin/KlxWinTypes.h"
#include "klxwin/KorvelComInterface.h"

std::uint32_t KORVELCOM_CALL ReadIndication(const TReadIndicationRecord* record);
std::uint32_t KORVELCOM_CALL WriteIndication(const TIndicationRecord* record);
std::uint32_t KORVELCOM_CALL SendIndication(const TIndicationRecord* record);
void KORVELCOM_CALL ReadConfirmation(const TConfirmationRecord* record);
void KORVELCOM_CALL WriteConfirmation(const TConfirmationRecord* record);
void KORVELCOM_CALL SendConfirmation(const TConfirmationRecord* record);

// Answer an indication with a code and no value. The stack's result when it refuses the
// response, else Code.
TResultCode DefaultReadResponse(TKluid Kluid, std::uint8_t Index, std::uint32_t Subindex,
                                TResultCode Code);
TResultCode DefaultWriteResponse(TKluid Kluid, std::uint8_t Index, std::uint32_t Subindex,
                                 TResultCode Code);
TResultCode DefaultSendResponse(TKluid Kluid, std::uint8_t Index, std::uint32_t Subindex,
                                TResultCode Code);
