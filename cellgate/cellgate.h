/* Cellgate: a data centre for GPRS DTU modems.
 *
 * The library listens on one TCP port, learns each modem's identity from the 21 registration
 * bytes it sends first, queues what the modems send and passes data and control commands to a
 * modem chosen by its modem ID. Every function returns a plain integer: 1 for success, 0 for
 * failure (DSGetLastError then tells why). No function throws and none calls back into the host.
 *
 * All functions may be called from any thread. The socket work runs on one thread of the
 * library's own, started by DSStartService and ended by DSStopService.
 */
#ifndef CELLGATE_CELLGATE_H
#define CELLGATE_CELLGATE_H

#include <stdint.h>

#if defined(__GNUC__)
#define CELLGATE_API __attribute__((visibility("default")))
#else
#define CELLGATE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of data one DSDataRecord can hold. */
#define DS_RECORD_DATA_BYTES 1452

/* DSDataRecord.kind */
#define DS_KIND_DATA 1          /* user data sent by the modem */
#define DS_KIND_CONTROL_REPLY 2 /* reply to a control command: text beginning "OK" or "ERROR" */

/* One modem that registered since the service started (28 bytes). */
typedef struct DSModemInfo {
    uint32_t modemId;      /* registration bytes 0-3, little-endian */
    uint8_t identity[12];  /* registration bytes 4-15, unchanged */
    uint32_t extra;        /* registration bytes 16-19, unchanged (as stored in memory) */
    uint32_t connectTime;  /* seconds since 1970 when its current connection was accepted */
    uint32_t activityTime; /* seconds since 1970 of its registration or its last receive */
} DSModemInfo;

/* One received item (1464 bytes). */
typedef struct DSDataRecord {
    uint32_t modemId;
    uint32_t receiveTime; /* seconds since 1970 */
    uint8_t data[DS_RECORD_DATA_BYTES];
    uint16_t length; /* bytes of data used */
    uint16_t kind;   /* DS_KIND_DATA or DS_KIND_CONTROL_REPLY */
} DSDataRecord;

#ifdef __cplusplus
static_assert(sizeof(DSModemInfo) == 28, "DSModemInfo is 28 bytes");
static_assert(sizeof(DSDataRecord) == 1464, "DSDataRecord is 1464 bytes");
#else
_Static_assert(sizeof(DSModemInfo) == 28, "DSModemInfo is 28 bytes");
_Static_assert(sizeof(DSDataRecord) == 1464, "DSDataRecord is 1464 bytes");
#endif

/* Starts listening on the port (low 16 bits; 0 is refused with error 1) on every local address.
 * Fails with error 12 when the service already runs, or with the error of the failed socket
 * call (2-16). Records queued before an earlier stop stay queued. The receive queue holds at
 * most 65,536 records (environment variable CELLGATE_QUEUE_LIMIT); while it is full the
 * library stops reading from the modems, so nothing is dropped. */
CELLGATE_API int DSStartService(uint32_t port);

/* Closes every modem connection and the listening socket and empties the modem table; a
 * DSGetNextData waiting on another thread returns. Queued records stay queued. Always 1. */
CELLGATE_API int DSStopService(void);

/* Moves the oldest queued record into *record (all 1464 bytes) and returns 1. With an empty
 * queue it waits up to timeoutSeconds (low 16 bits; 0 does not wait) for a record and returns 0
 * when none came or the service stopped meanwhile. Error 21 when the service is not started,
 * 18 when record is null. */
CELLGATE_API int DSGetNextData(DSDataRecord* record, uint32_t timeoutSeconds);

/* Queues length bytes (low 16 bits) for the modem; they are escaped and sent later by the
 * library's thread. The bytes are copied. Error 17 when the modem has no connection, 18 when
 * bytes is null and length is not 0. */
CELLGATE_API int DSSendData(uint32_t modemId, uint32_t length, const uint8_t* bytes);

/* Sends the control command FD FD followed by length bytes (low 16 bits), ahead of queued data.
 * Error 17 when the modem has no connection, 22 while its previous control command is still
 * unanswered (the reply arrives as a record of kind DS_KIND_CONTROL_REPLY). */
CELLGATE_API int DSSendControl(uint32_t modemId, uint32_t length, const uint8_t* bytes);

/* Number of modems that registered since the service started. */
CELLGATE_API int DSGetModemCount(void);

/* Copies the table entry at index (order of first registration) into *info. Error 19 when the
 * index is not below DSGetModemCount(), 18 when info is null. */
CELLGATE_API int DSGetModemByPosition(uint32_t index, DSModemInfo* info);

/* Copies the UTF-8 text of the last error into buffer: at most length bytes, padded with zeros,
 * and without a terminator when the text does not fit. Returns buffer. */
CELLGATE_API char* DSGetLastError(char* buffer, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif
