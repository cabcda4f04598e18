// The node record of "TWNODE.DAT": one 256-byte record (record 0) that the BBS runs the node
// from. The record is kept as its image (recordimage.h); the accessors decode and encode the
// fields (little-endian integers, one-byte flags, length-prefixed strings of fixed capacity, the
// 6-byte real of the upload compensation).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bbsdata/recordimage.h"
#include "toolkit/real48.h"

namespace bbsdata {

constexpr std::string_view kNodeFileName = "TWNODE.DAT";
constexpr uint16_t kNodeRecordSize = 256;

// Byte offsets of the fields.
namespace nodeoff {
constexpr int kDirectScreenWrites = 0;
constexpr int kDisplayResultMessages = 1;
constexpr int kPrinterOn = 3;
constexpr int kAnsiGraphics = 4;
constexpr int kPrivateBbs = 5;
constexpr int kSecondPassword = 6;
constexpr int kPagePrompt = 7;
constexpr int kMinBaudRate = 8;  // unsigned 16
constexpr int kPromptNewMessages = 10;
constexpr int kPromptNewUploads = 11;
constexpr int kHardwareFlowOff = 12;
constexpr int kErrorCorrectingModem = 13;
constexpr int kErrorCorrectionMessage = 14;  // string[3]
constexpr int kWorkFilesPath = 18;           // string[28]
constexpr int kDisplayFilesPath = 47;        // string[28]
constexpr int kProtocolFilesPath = 76;       // string[28]
constexpr int kMessageFilesPath = 105;       // string[28]
constexpr int kModemInitString = 134;        // string[56]
constexpr int kSerialPort = 191;             // unsigned 16
constexpr int kAnswerRing = 193;
constexpr int kNodeNumber = 194;
constexpr int kBaudRate = 195;             // signed 32
constexpr int kUploadCompensation = 203;   // 6-byte real
constexpr int kRecordDate = 209;           // string[8]
constexpr int kPrivateNodeSecurity = 218;  // signed 16
constexpr int kDisconnectDelay = 220;
constexpr int kHighSpeedAsync = 221;
constexpr int kComIrq = 223;         // 8 bytes, lines 1..8
constexpr int kBreakLength = 231;    // unsigned 16
constexpr int kConnectString = 233;  // string[7]
constexpr int kPreInitString = 241;  // string[6]
constexpr int kColorMonitor = 255;
}  // namespace nodeoff

// The string fields.
namespace nodestr {
constexpr int kPathCapacity = 28;
constexpr StrField kErrorCorrectionMessage{nodeoff::kErrorCorrectionMessage, 3};
constexpr StrField kWorkFilesPath{nodeoff::kWorkFilesPath, kPathCapacity};
constexpr StrField kDisplayFilesPath{nodeoff::kDisplayFilesPath, kPathCapacity};
constexpr StrField kProtocolFilesPath{nodeoff::kProtocolFilesPath, kPathCapacity};
constexpr StrField kMessageFilesPath{nodeoff::kMessageFilesPath, kPathCapacity};
constexpr StrField kModemInitString{nodeoff::kModemInitString, 56};
constexpr StrField kRecordDate{nodeoff::kRecordDate, 8};
constexpr StrField kConnectString{nodeoff::kConnectString, 7};
constexpr StrField kPreInitString{nodeoff::kPreInitString, 6};
}  // namespace nodestr

class NodeRecord : public RecordImage<kNodeRecordSize> {
 public:
  using RecordImage::RecordImage;

  // Flags (a flag reads as on for any byte but 0 and is written as 0 or 1).
  bool directScreenWrites() const { return Flag(nodeoff::kDirectScreenWrites); }
  void setDirectScreenWrites(bool v) { SetFlag(nodeoff::kDirectScreenWrites, v); }
  bool displayResultMessages() const { return Flag(nodeoff::kDisplayResultMessages); }
  void setDisplayResultMessages(bool v) { SetFlag(nodeoff::kDisplayResultMessages, v); }
  bool printerOn() const { return Flag(nodeoff::kPrinterOn); }
  void setPrinterOn(bool v) { SetFlag(nodeoff::kPrinterOn, v); }
  bool ansiGraphics() const { return Flag(nodeoff::kAnsiGraphics); }
  void setAnsiGraphics(bool v) { SetFlag(nodeoff::kAnsiGraphics, v); }
  bool privateBbs() const { return Flag(nodeoff::kPrivateBbs); }
  void setPrivateBbs(bool v) { SetFlag(nodeoff::kPrivateBbs, v); }
  bool secondPassword() const { return Flag(nodeoff::kSecondPassword); }
  void setSecondPassword(bool v) { SetFlag(nodeoff::kSecondPassword, v); }
  bool pagePrompt() const { return Flag(nodeoff::kPagePrompt); }
  void setPagePrompt(bool v) { SetFlag(nodeoff::kPagePrompt, v); }
  bool promptNewMessages() const { return Flag(nodeoff::kPromptNewMessages); }
  void setPromptNewMessages(bool v) { SetFlag(nodeoff::kPromptNewMessages, v); }
  bool promptNewUploads() const { return Flag(nodeoff::kPromptNewUploads); }
  void setPromptNewUploads(bool v) { SetFlag(nodeoff::kPromptNewUploads, v); }
  // On: hardware flow control is off (the byte is stored that way round).
  bool hardwareFlowOff() const { return Flag(nodeoff::kHardwareFlowOff); }
  void setHardwareFlowOff(bool v) { SetFlag(nodeoff::kHardwareFlowOff, v); }
  bool errorCorrectingModem() const { return Flag(nodeoff::kErrorCorrectingModem); }
  void setErrorCorrectingModem(bool v) { SetFlag(nodeoff::kErrorCorrectingModem, v); }
  bool highSpeedAsync() const { return Flag(nodeoff::kHighSpeedAsync); }
  void setHighSpeedAsync(bool v) { SetFlag(nodeoff::kHighSpeedAsync, v); }
  bool colorMonitor() const { return Flag(nodeoff::kColorMonitor); }
  void setColorMonitor(bool v) { SetFlag(nodeoff::kColorMonitor, v); }

  // Numbers.
  uint16_t minBaudRate() const { return U16(nodeoff::kMinBaudRate); }
  void setMinBaudRate(uint16_t v) { SetU16(nodeoff::kMinBaudRate, v); }
  uint16_t serialPort() const { return U16(nodeoff::kSerialPort); }
  void setSerialPort(uint16_t v) { SetU16(nodeoff::kSerialPort, v); }
  uint8_t answerRing() const { return U8(nodeoff::kAnswerRing); }
  void setAnswerRing(uint8_t v) { SetU8(nodeoff::kAnswerRing, v); }
  uint8_t nodeNumber() const { return U8(nodeoff::kNodeNumber); }
  void setNodeNumber(uint8_t v) { SetU8(nodeoff::kNodeNumber, v); }
  int32_t baudRate() const { return I32(nodeoff::kBaudRate); }
  void setBaudRate(int32_t v) { SetI32(nodeoff::kBaudRate, v); }
  int16_t privateNodeSecurity() const { return I16(nodeoff::kPrivateNodeSecurity); }
  void setPrivateNodeSecurity(int16_t v) { SetI16(nodeoff::kPrivateNodeSecurity, v); }
  uint8_t disconnectDelay() const { return U8(nodeoff::kDisconnectDelay); }
  void setDisconnectDelay(uint8_t v) { SetU8(nodeoff::kDisconnectDelay, v); }
  uint16_t breakLength() const { return U16(nodeoff::kBreakLength); }
  void setBreakLength(uint16_t v) { SetU16(nodeoff::kBreakLength, v); }
  uint8_t comIrq(int line) const { return U8(nodeoff::kComIrq + line - 1); }  // line 1..8
  void setComIrq(int line, uint8_t v) { SetU8(nodeoff::kComIrq + line - 1, v); }
  toolkit::Real48 uploadCompensation() const {
    return toolkit::Real48::FromBytes(std::span(bytes()).subspan(nodeoff::kUploadCompensation, 6));
  }
  void setUploadCompensation(const toolkit::Real48& v) {
    v.ToBytes(std::span(bytes()).subspan(nodeoff::kUploadCompensation, 6));
  }

  // Texts (a setter cuts the text to the field's capacity).
  std::string errorCorrectionMessage() const { return Str(nodestr::kErrorCorrectionMessage); }
  void setErrorCorrectionMessage(std::string_view v) {
    SetStr(nodestr::kErrorCorrectionMessage, v);
  }
  std::string workFilesPath() const { return Str(nodestr::kWorkFilesPath); }
  void setWorkFilesPath(std::string_view v) { SetStr(nodestr::kWorkFilesPath, v); }
  std::string displayFilesPath() const { return Str(nodestr::kDisplayFilesPath); }
  void setDisplayFilesPath(std::string_view v) { SetStr(nodestr::kDisplayFilesPath, v); }
  std::string protocolFilesPath() const { return Str(nodestr::kProtocolFilesPath); }
  void setProtocolFilesPath(std::string_view v) { SetStr(nodestr::kProtocolFilesPath, v); }
  std::string messageFilesPath() const { return Str(nodestr::kMessageFilesPath); }
  void setMessageFilesPath(std::string_view v) { SetStr(nodestr::kMessageFilesPath, v); }
  std::string modemInitString() const { return Str(nodestr::kModemInitString); }
  void setModemInitString(std::string_view v) { SetStr(nodestr::kModemInitString, v); }
  std::string recordDate() const { return Str(nodestr::kRecordDate); }  // MM-DD-YY
  void setRecordDate(std::string_view v) { SetStr(nodestr::kRecordDate, v); }
  std::string connectString() const { return Str(nodestr::kConnectString); }
  void setConnectString(std::string_view v) { SetStr(nodestr::kConnectString, v); }
  std::string preInitString() const { return Str(nodestr::kPreInitString); }
  void setPreInitString(std::string_view v) { SetStr(nodestr::kPreInitString, v); }

  friend bool operator==(const NodeRecord&, const NodeRecord&) = default;
};

// What a new file gets besides the fixed defaults: the four directories and the creation date.
struct NodeDefaults {
  std::string workFilesPath, displayFilesPath, protocolFilesPath, messageFilesPath;
  std::string recordDate;  // MM-DD-YY
};

// The record of a new file: the defaults of every field, reserved bytes zero.
NodeRecord DefaultNodeRecord(const NodeDefaults& d);

// The record to write when a node or a command-line run may have changed the file since the
// editor read it: the fields the editor changed since `base` come whole from `mine`, all else
// from `onDisk` (MergeChangedFields).
NodeRecord MergeNodeRecord(const NodeRecord& base, const NodeRecord& mine,
                           const NodeRecord& onDisk);

}  // namespace bbsdata
