/* A library named ftd2xx.dll that the program must refuse, for
 * scripts/d2xx-standin-check.sh: built for 64-bit Windows it lacks one call
 * the program needs (FT_SetEventNotification); built for 32-bit Windows with
 * ZJIG_EVERY_CALL it has them all but cannot be loaded into a 64-bit program.
 * Every call fails with FT_OTHER_ERROR: the program must not get as far as
 * calling one. */
#include <windows.h>

#define FT_OTHER_ERROR 18
#define CALL(name, ...) \
    __declspec(dllexport) ULONG WINAPI name(__VA_ARGS__) { return FT_OTHER_ERROR; }

CALL(FT_CreateDeviceInfoList, LPDWORD n)
CALL(FT_GetDeviceInfoDetail, DWORD i, LPDWORD f, LPDWORD t, LPDWORD id, LPDWORD l, LPVOID s,
     LPVOID d, void** h)
CALL(FT_Open, int i, void** h)
CALL(FT_Close, void* h)
CALL(FT_ResetDevice, void* h)
CALL(FT_SetBaudRate, void* h, ULONG b)
CALL(FT_SetDataCharacteristics, void* h, UCHAR w, UCHAR s, UCHAR p)
CALL(FT_SetTimeouts, void* h, ULONG r, ULONG w)
CALL(FT_SetLatencyTimer, void* h, UCHAR l)
CALL(FT_GetDriverVersion, void* h, LPDWORD v)
CALL(FT_Write, void* h, LPVOID b, DWORD n, LPDWORD w)
CALL(FT_Read, void* h, LPVOID b, DWORD n, LPDWORD r)
CALL(FT_GetQueueStatus, void* h, LPDWORD r)
CALL(FT_GetStatus, void* h, LPDWORD r, LPDWORD t, LPDWORD e)
CALL(FT_Purge, void* h, ULONG m)
#ifdef ZJIG_EVERY_CALL
CALL(FT_SetEventNotification, void* h, DWORD m, PVOID p)
#endif
