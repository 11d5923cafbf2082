/*
 * Test support for LegalQS540: hooks that tests use and the program never calls. They exist only
 * in the test build of the library (LegalQS540Testing); the library that ships exports the eight
 * entry points of LegalQS540.h and nothing else, so no code in the program's process can freeze
 * the display's clock or unbind its scale.
 */
#ifndef LEGALQS540TESTING_H
#define LEGALQS540TESTING_H

#include "legal/LegalQS540.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A monotonic clock in milliseconds. */
typedef int64_t (*LegalQS540Testing_Clock)(void);

/* Replaces the clock that dates periodical weights and judges their age; null restores the
 * steady clock. Lets a test age a weight past one second without waiting. */
LEGALQS540_API void LEGALQS540_CALL LegalQS540Testing_SetClock(LegalQS540Testing_Clock clock)
    LEGALQS540_NOEXCEPT;

/* Closes and deletes the display and info windows and forgets every value and the bound KLUID,
 * as if the library had just been loaded. The clock stays as set. */
LEGALQS540_API void LEGALQS540_CALL LegalQS540Testing_Reset(void) LEGALQS540_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* LEGALQS540TESTING_H */
