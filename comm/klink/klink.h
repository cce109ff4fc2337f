#pragma once
// The controller packet library as the channels and commands call it: one handle per request,
// a make function that writes the request into the caller's buffer and returns its length, and
// a parse function that reads the reply from the same buffer and returns a result below 0 on
// failure. Layouts: docs/protocol.md.
//
// Kinds: 0 serial or external-DTU GPRS (requests and replies framed A5 ... AE), 1 direct network,
// 2 relay (Net), 3 relay (GPRS, framed). Make functions return 0 when the buffer is too small or
// an argument is out of range; parse functions never read past `len` nor write past `outSize`.
#include <cstdint>

namespace lumivo::klink {

struct Link; // opaque
using KLinkHandle = Link*;

inline constexpr int kKindSerial = 0;
inline constexpr int kKindNetwork = 1;
inline constexpr int kKindRelayNet = 2;
inline constexpr int kKindRelayGprs = 3;

// Parse results below 0.
inline constexpr int kErrMalformed = -1;    // not a well-formed reply packet (short, damaged ...)
inline constexpr int kErrWrongCommand = -2; // a reply to another command
inline constexpr int kErrStale = -3;        // a reply to an earlier request (sequence differs)
inline constexpr int kErrRefused = -4;      // the controller answered with a failure status
inline constexpr int kErrBadPayload = -5;   // the reply's payload does not fit the command
const char* parseErrorText(int result);     // "" for results >= 0

// A new handle; the caller frees it with LinkFree on every path. Each handle takes the next
// request sequence number of the process.
KLinkHandle LinkCreate(int kind, std::uint8_t screenId, std::uint32_t idCode);
void LinkFree(KLinkHandle h);
// what = 1: the relay route's device ID text (kept on the handle). Returns 1, or 0 for an
// unknown `what` or a null handle.
int KLink_CommData_SetParam(KLinkHandle h, int what, const char* text);
// The device ID text set above ("" when none).
const char* KLink_CommData_DeviceId(KLinkHandle h);

// Requests. buf/size: the caller's buffer; result: the packet length (0 = could not make).
int KLink_MakeReadVersionData(KLinkHandle h, std::uint8_t* buf, int size);
int KLink_MakeSetTimeData(KLinkHandle h, std::uint8_t* buf, int size, const std::uint8_t t7[7]);
int KLink_MakeGetTimeData(KLinkHandle h, std::uint8_t* buf, int size);
int KLink_MakeGetTempHumiData(KLinkHandle h, std::uint8_t* buf, int size, int item);
int KLink_MakeWriteConfigData(KLinkHandle h, std::uint8_t* buf, int size, const std::uint8_t* data,
                              int len);
int KLink_MakeReadPowerScheduleData(KLinkHandle h, std::uint8_t* buf, int size);
int KLink_MakeWritePowerScheduleData(KLinkHandle h, std::uint8_t* buf, int size,
                                     const std::uint8_t p4[4]);
int KLink_MakeReadBrightnessData(KLinkHandle h, std::uint8_t* buf, int size);
int KLink_MakeWriteBrightnessData(KLinkHandle h, std::uint8_t* buf, int size,
                                  const std::uint8_t p24[24]);
int KLink_MakeSendInstantMessageData(KLinkHandle h, std::uint8_t* buf, int size,
                                     const std::uint8_t* piece, int len, int isLast,
                                     std::uint32_t offset);
int KLink_MakeReadRunningInfoData(KLinkHandle h, std::uint8_t* buf, int size, int item);
int KLink_MakeRestartAppData(KLinkHandle h, std::uint8_t* buf, int size);
int KLink_MakeRestartControllerData(KLinkHandle h, std::uint8_t* buf, int size);
int KLink_MakeFormatDiskData(KLinkHandle h, std::uint8_t* buf, int size);
int KLink_MakeDeleteFilesData(KLinkHandle h, std::uint8_t* buf, int size, const char* pattern);
int KLink_MakeGetFreeSpaceData(KLinkHandle h, std::uint8_t* buf, int size);
int KLink_MakeGetFreeSpace64Data(KLinkHandle h, std::uint8_t* buf, int size);
// info: the 30-byte file information block.
int KLink_MakeBeginFileUploadData(KLinkHandle h, std::uint8_t* buf, int size,
                                  const char* remoteName, std::uint32_t fileSize,
                                  const std::uint8_t info[30]);
int KLink_MakeWriteFileBlockData(KLinkHandle h, std::uint8_t* buf, int size,
                                 const std::uint8_t* data, int len, std::uint32_t state);
int KLink_MakeEndFileUploadData(KLinkHandle h, std::uint8_t* buf, int size, std::uint32_t state);
int KLink_MakeBeginFastUploadData(KLinkHandle h, std::uint8_t* buf, int size,
                                  const char* remoteName, std::uint32_t fileSize,
                                  const std::uint8_t info[30]);
int KLink_MakeWriteFastBlockData(KLinkHandle h, std::uint8_t* buf, int size,
                                 const std::uint8_t* data, int len, std::uint32_t index,
                                 int blockSize, int wait);
int KLink_MakeQueryLostBlocksData(KLinkHandle h, std::uint8_t* buf, int size,
                                  std::uint32_t blockCount);
// first: 1 for the first page, 0 for the next one.
int KLink_MakeListFilesData(KLinkHandle h, std::uint8_t* buf, int size, int first);

// Replies. buf/len: the received reply, unframed. Results >= 0 as stated, else kErr...
// Copies min(version bytes, outSize); gives the number copied (at least 8 bytes must come).
int KLink_ParseReadVersionRet2(KLinkHandle h, const std::uint8_t* buf, int len, std::uint8_t* out,
                               int outSize);
int KLink_ParseSetTimeRet(KLinkHandle h, const std::uint8_t* buf, int len);
int KLink_ParseGetTimeRet(KLinkHandle h, const std::uint8_t* buf, int len, std::uint8_t* out,
                          int outSize);
int KLink_ParseGetTempHumiRet(KLinkHandle h, const std::uint8_t* buf, int len, std::uint8_t* out,
                              int outSize);
int KLink_ParseWriteConfigRet(KLinkHandle h, const std::uint8_t* buf, int len);
int KLink_ParseReadPowerScheduleRet(KLinkHandle h, const std::uint8_t* buf, int len,
                                    std::uint8_t* out, int outSize);
int KLink_ParseWritePowerScheduleRet(KLinkHandle h, const std::uint8_t* buf, int len);
int KLink_ParseReadBrightnessRet(KLinkHandle h, const std::uint8_t* buf, int len, std::uint8_t* out,
                                 int outSize);
int KLink_ParseWriteBrightnessRet(KLinkHandle h, const std::uint8_t* buf, int len);
int KLink_ParseSendInstantMessageRet(KLinkHandle h, const std::uint8_t* buf, int len,
                                     std::uint8_t* out, int outSize);
int KLink_ParseReadRunningInfoRet(KLinkHandle h, const std::uint8_t* buf, int len,
                                  std::uint8_t* out, int outSize);
// 1 = done.
int KLink_ParseRestartAppRet(KLinkHandle h, const std::uint8_t* buf, int len);
int KLink_ParseRestartControllerRet(KLinkHandle h, const std::uint8_t* buf, int len);
int KLink_ParseFormatDiskRet(KLinkHandle h, const std::uint8_t* buf, int len);
int KLink_ParseDeleteFilesRet(KLinkHandle h, const std::uint8_t* buf, int len);
// Free bytes, capped at 2^31 - 1 (GetFreeSpace64 gives the whole value).
int KLink_ParseGetFreeSpaceRet2(KLinkHandle h, const std::uint8_t* buf, int len);
// Copies the value's little-endian bytes (1 to 8) into out; gives their count.
int KLink_ParseGetFreeSpace64Ret(KLinkHandle h, const std::uint8_t* buf, int len, std::uint8_t* out,
                                 int outSize);
// 1 = go on, 2 = the controller holds this file already.
int KLink_ParseBeginFileUploadRet(KLinkHandle h, const std::uint8_t* buf, int len);
// 1 = stored; *state becomes the number of bytes the controller holds.
int KLink_ParseWriteFileBlockRet(KLinkHandle h, const std::uint8_t* buf, int len,
                                 std::uint32_t* state);
int KLink_ParseEndFileUploadRet(KLinkHandle h, const std::uint8_t* buf, int len,
                                std::uint32_t* state);
int KLink_ParseBeginFastUploadRet(KLinkHandle h, const std::uint8_t* buf, int len);
int KLink_ParseWriteFastBlockRet(KLinkHandle h, const std::uint8_t* buf, int len);
// The count the controller reports (255 = none missing); copies as many u16 indexes as fit in
// outSize bytes (little-endian, as they came).
int KLink_ParseQueryLostBlocksRet(KLinkHandle h, const std::uint8_t* buf, int len,
                                  std::uint8_t* out, int outSize);
// Writes the 200-byte record of entry `index` of this page into entry (outSize >= 200): 1 when
// there is such an entry, 0 after the last one.
int KLink_ParseListFilesRet(KLinkHandle h, const std::uint8_t* buf, int len, int index,
                            std::uint8_t* entry, int outSize);

} // namespace lumivo::klink
