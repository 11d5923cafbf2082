// Result codes and their texts.
#pragma once

#include <QString>

#include "klxwin/KlxWinTypes.h"

// The codes this library produces itself, by name.
enum : TResultCode {
    rcNoError = 0,
    rcLibraryNotLoadable = 301,
    rcLibraryNotUnloadable = 302,
    rcFunctionNotInLibrary = 303,
    rcAlreadyInitialized = 304,
    rcNotInitialized = 305,
    rcDeviceClassMismatch = 306,
    rcParameterNotFound = 307,
    rcNoReadIndicationCallback = 308,
    rcNoWriteIndicationCallback = 309,
    rcNoSendIndicationCallback = 310,
    rcDataLengthMismatch = 311,
    rcBlockTransferBusy = 312,
    rcNoReadConfirmationCallback = 360,
    rcNoWriteConfirmationCallback = 361,
    rcNoSendConfirmationCallback = 362,
};

// The fixed English text of any code; "Undocumented error (n)" for a code without one, with n
// printed as a signed 32-bit number.
QString ResultCodeText(TResultCode code);
