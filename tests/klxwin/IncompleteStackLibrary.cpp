// A stack library that exports every entry point but KorvelCom_GetDeviceTimeout: the client must
// refuse to start with it although it never calls that entry point.
#include "klxwin/KorvelComInterface.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

// The name produced by the list below is renamed, so that it is not exported as the stack's.
#define KorvelCom_GetDeviceTimeout NotTheStacks_GetDeviceTimeout

#define DEFINE_ENTRY_POINT(name, result, params)      \
    extern "C" __attribute__((visibility("default"))) \
    result KORVELCOM_CALL KorvelCom_##name params {   \
        return 0;                                     \
    }
KORVELCOM_ENTRY_POINTS(DEFINE_ENTRY_POINT)
