/* libgprs_srv: the GPRS DTU server behind the external-DTU route.
 *
 * The program loads it by name ("libgprs_srv.so") when the GPRS service starts and binds its
 * functions by name. Two sets of names exist for the same functions: a library whose
 * get_author_info answers a text beginning with "montnets" exports the CamelCase names
 * (GetUserAt, DoReadProc, ...), every other one the lower-case names (get_user_at,
 * do_read_proc, ...). SetCustomIP, SetWorkMode and SelectProtocol have one name in both.
 *
 * This library speaks the DTU wire protocol of Cellgate: a DTU registers with 21 bytes
 * (u32 modem ID, then its DTU ID text in bytes 4-15) and then exchanges FD-escaped data.
 * Results: 0 or more for success, -1 for failure, unless a function says otherwise.
 */
#ifndef GPRS_SRV_GPRS_SRV_H
#define GPRS_SRV_GPRS_SRV_H

#include <stdint.h>

#if defined(__GNUC__)
#define GPRS_SRV_API __attribute__((visibility("default")))
#else
#define GPRS_SRV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define GPRS_ID_BYTES 12     /* DTU ID text with its terminator: at most 11 characters */
#define GPRS_DATA_BYTES 1024 /* data bytes one read record holds */

/* Read record types */
#define GPRS_RECORD_LOGIN 1
#define GPRS_RECORD_LOGOUT 2
#define GPRS_RECORD_DATA 9

#pragma pack(push, 1)
/* One user slot (68 bytes). */
typedef struct _USER_INFO {
    char userId[GPRS_ID_BYTES]; /* 0: DTU ID text, zero-terminated */
    uint32_t modemId;           /* 12: the modem ID it registered with */
    uint32_t extra;             /* 16: registration bytes 16-19 */
    uint8_t reserved1[26];      /* 20 */
    int64_t logonTime;          /* 46: seconds since 1970 when its connection was accepted */
    int64_t activityTime;       /* 54: seconds since 1970 of its last receive */
    uint32_t reserved2;         /* 62 */
    uint8_t online;             /* 66: 1 = online */
    uint8_t reserved3;          /* 67 */
} USER_INFO;

/* One record of do_read_proc (1060 bytes). */
typedef struct _GPRS_DATA_RECORD {
    char userId[GPRS_ID_BYTES];    /* 0: DTU ID text, zero-terminated */
    uint32_t modemId;              /* 12 */
    uint32_t receiveTime;          /* 16: seconds since 1970 */
    uint8_t reserved1[12];         /* 20 */
    uint8_t data[GPRS_DATA_BYTES]; /* 32 */
    uint16_t length;               /* 1056: bytes of data used (type 9) */
    uint8_t type;                  /* 1058: GPRS_RECORD_LOGIN, _LOGOUT or _DATA */
    uint8_t reserved2;             /* 1059 */
} GPRS_DATA_RECORD;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(USER_INFO) == 68, "_USER_INFO is 68 bytes");
static_assert(sizeof(GPRS_DATA_RECORD) == 1060, "the read record is 1060 bytes");
#endif

/* "lumivo gprs_srv ..."; a library answering "montnets..." uses the CamelCase names. */
GPRS_SRV_API const char* get_author_info(void);

/* Number of user slots (the maximum given to start_net_service). */
GPRS_SRV_API int get_max_user_amount(void);
/* Number of DTUs online now. */
GPRS_SRV_API int get_online_user_amount(void);
/* The slot of the DTU with this ID; 0 when found, -1 otherwise. */
GPRS_SRV_API int get_user_info(const char* userId, USER_INFO* info);
/* Slot index (order of first registration); 0 when the slot is used, -1 when it is empty. */
GPRS_SRV_API int get_user_at(int index, USER_INFO* info);

/* Serving: SetCustomIP (IPv4, host order, 0 = every local address), SetWorkMode (1: the server
 * polls with do_read_proc), SelectProtocol (1: TCP), then start_net_service. */
GPRS_SRV_API int SetCustomIP(uint32_t address);
GPRS_SRV_API int SetWorkMode(int mode);
GPRS_SRV_API int SelectProtocol(int protocol);
/* Starts listening: maxUsers slots (1 to 65535), dataBytes per record (1 to 1024), port.
 * errorText, when not null, receives a reason on failure (at most 128 bytes with the zero). */
GPRS_SRV_API int start_net_service(int maxUsers, int dataBytes, int port, char* errorText);
GPRS_SRV_API int stop_net_service(char* errorText);
/* Older forms of start/stop; same as start_net_service(1000, 1024, port) / stop_net_service. */
GPRS_SRV_API int start_gprs_server(int port, char* errorText);
GPRS_SRV_API int stop_gprs_server(char* errorText);

/* Reads one record without waiting (block is ignored). 0 when a record was read, -1 when there
 * is none. Log-in and log-out records come before the data of the DTU they concern; data longer
 * than the record holds comes in several records, in order. */
GPRS_SRV_API int do_read_proc(GPRS_DATA_RECORD* record, char* errorText, int block);
/* Queues length bytes (1 to 65535) for the DTU with this ID; 0 when accepted. */
GPRS_SRV_API int do_send_user_data(const char* userId, const uint8_t* data, uint32_t length,
                                   char* errorText);
/* Closing: the DTUs' links end with stop_net_service; until then nothing more is read from or
 * sent to a closed DTU. */
GPRS_SRV_API int do_close_one_user(const char* userId, char* errorText);
GPRS_SRV_API int do_close_all_user(char* errorText);
GPRS_SRV_API int do_close_one_user2(const char* userId, char* errorText);
GPRS_SRV_API int do_close_all_user2(char* errorText);

/* Present for programs that bind them; they change nothing and answer -1 (or 0 where noted). */
GPRS_SRV_API uint32_t get_current_ip(void); /* the address given to SetCustomIP */
GPRS_SRV_API int delete_all_user(void);
GPRS_SRV_API int add_one_user(const USER_INFO* info);
GPRS_SRV_API int delete_one_user(const char* userId);
GPRS_SRV_API int clear_param(void);
GPRS_SRV_API int set_param(int which, const char* value);
GPRS_SRV_API int get_param(int which, char* value, int size);
GPRS_SRV_API int do_update_param(const char* userId, char* errorText);
GPRS_SRV_API int do_read_param(const char* userId, char* errorText);
GPRS_SRV_API int do_disconnect_ppp_link(const char* userId, char* errorText);
GPRS_SRV_API int do_stop_send_data(const char* userId, char* errorText);
GPRS_SRV_API int do_start_send_data(const char* userId, char* errorText);
GPRS_SRV_API int do_flush_cache_data(const char* userId, char* errorText);
GPRS_SRV_API int cancel_read_block(void);

#ifdef __cplusplus
}
#endif

#endif
