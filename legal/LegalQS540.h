/*
 * LegalQS540: the legal-for-trade secondary display of a QS 540 scale.
 *
 * A small window that shows the scale's latest periodical weight with its unit and status
 * annunciators, the scale's metrological data (Max, e, adjustment counter, firmware checksum), and,
 * on request, the display's own software identification.
 *
 * Threading: every entry point is meant for the application's window (GUI) thread. Once a
 * QApplication exists, calls from any other thread are ignored (Init returns false).
 *
 * Calls before Init: the Write* entry points store their values (also before a QApplication
 * exists); the window shows them as soon as Init has created it. ShowInfo works before Init, too.
 *
 * The display belongs to one scale: the first non-zero KLUID that writes a value binds it. Calls
 * carrying KLUID 0 or another KLUID are ignored, so a second device can never mix its values into
 * the shown set.
 *
 * No entry point throws or lets an exception escape.
 */
#ifndef LEGALQS540_H
#define LEGALQS540_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* __stdcall on 32-bit Windows, where the program that links us is a 32-bit build; the platform's
 * default calling convention everywhere else. */
#if defined(_WIN32) && !defined(_WIN64)
#define LEGALQS540_CALL __stdcall
#else
#define LEGALQS540_CALL
#endif

#if defined(_WIN32)
#if defined(LEGALQS540_BUILDING)
#define LEGALQS540_API __declspec(dllexport)
#else
#define LEGALQS540_API __declspec(dllimport)
#endif
#else
#define LEGALQS540_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define LEGALQS540_NOEXCEPT noexcept
extern "C" {
#else
#define LEGALQS540_NOEXCEPT
#endif

/* Bit of Init's flags argument: keep the display above every other window. */
#define LEGALQS540_STAY_ON_TOP 0x1

/*
 * Starts the display: creates its window at X, Y (screen pixels, top-left corner of the frame).
 * Returns true when the display runs; false when no QApplication exists or when called off the
 * window thread.
 *
 *  ownerWindow  the native handle (WId) of the program's main window. When it names a widget of
 *               this process, the display becomes its owned tool window (stays above it, closes
 *               with it). Any other value, 0 included, is accepted and ignored: platforms such as
 *               X11 or offscreen give no reliable way to own a foreign window.
 *  flags        LEGALQS540_STAY_ON_TOP or 0; other bits are ignored. The program passes 0.
 *  x, y         window position; negative values (left of or above the primary screen) are fine.
 *  digitSize    height of the weight digits in steps of 12 px, 1..8 (4: 48 px); values outside
 *               are clamped. The program passes 4.
 *  show         non-zero shows the window at once; 0 creates it hidden and nothing shows it later
 *               (for embedding and tests). The program passes 1.
 *  checkPeriodMs how often, in milliseconds, the display checks whether the weight has gone stale
 *               (no periodical weight for more than a second); 10..1000, values outside are
 *               clamped, 0 selects 50. The program passes 50.
 *  reserved1..reserved5  ignored; pass 0.
 *
 * A second Init moves the existing window to the new X, Y and returns true; its other arguments are
 * ignored. When the owner window has taken the display down with it, a later Init creates it anew.
 */
LEGALQS540_API bool LEGALQS540_CALL LegalQS540_Init(uintptr_t ownerWindow, int32_t flags, int16_t x,
                                                    int16_t y, int32_t digitSize, int32_t show,
                                                    int32_t checkPeriodMs, int32_t reserved1,
                                                    int32_t reserved2, int32_t reserved3,
                                                    int32_t reserved4,
                                                    int32_t reserved5) LEGALQS540_NOEXCEPT;

/* The scale's adjustment counter (shown as a decimal number). */
LEGALQS540_API void LEGALQS540_CALL
LegalQS540_WriteAdjustmentCounter(uint32_t kluid, uint32_t value) LEGALQS540_NOEXCEPT;

/* The scale's unit: 0 kilogram ("kg"), 1 pound ("lb"), any other value an unnamed unit ("??"). */
LEGALQS540_API void LEGALQS540_CALL LegalQS540_WriteUnit(uint32_t kluid,
                                                         uint8_t value) LEGALQS540_NOEXCEPT;

/* The scale's division e, in its unit. */
LEGALQS540_API void LEGALQS540_CALL LegalQS540_WriteDivision(uint32_t kluid,
                                                             uint8_t value) LEGALQS540_NOEXCEPT;

/* The scale's capacity Max, in its unit. */
LEGALQS540_API void LEGALQS540_CALL LegalQS540_WriteCapacity(uint32_t kluid,
                                                             uint32_t value) LEGALQS540_NOEXCEPT;

/* The scale's firmware checksum (shown as 4 hexadecimal digits). */
LEGALQS540_API void LEGALQS540_CALL LegalQS540_WriteChecksum(uint32_t kluid,
                                                             uint16_t value) LEGALQS540_NOEXCEPT;

/*
 * One periodical weight, taken apart by the caller:
 *  v32  gross weight, a signed 32-bit integer in the scale's unit (passed as its bit pattern);
 *       the large digits, marked B/G
 *  f0   stable (no motion)
 *  f1   centre of zero
 *  f2   net mode (tare active)
 *  f3   overload: shown instead of the digits
 *  f4   underload: shown instead of the digits
 *  f5   weight valid: without it the digits are dashes
 *  v16  tare, a signed 16-bit integer in the scale's unit (passed as its bit pattern); shown in
 *       net mode, together with the net weight gross - tare
 * The display marks the weight as not valid when no periodical weight came for more than a second.
 */
LEGALQS540_API void LEGALQS540_CALL LegalQS540_WriteData(uint32_t kluid, uint32_t v32, bool f0,
                                                         bool f1, bool f2, bool f3, bool f4,
                                                         bool f5, uint16_t v16) LEGALQS540_NOEXCEPT;

/*
 * Shows the software identification (a non-modal window): the display's name "LegalQS540", its
 * version and a CRC-32 over its own library file (computed once, by the first Init or ShowInfo),
 * beside the scale's values. A later call brings the same window to the front. Shows nothing while
 * no QApplication exists.
 */
LEGALQS540_API void LEGALQS540_CALL LegalQS540_ShowInfo(void) LEGALQS540_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* LEGALQS540_H */
