// The node record of "TWNODE.DAT": one 256-byte record (record 0) that the BBS runs the node
// from. The record is kept as its 256-byte image, so that reserved bytes and every byte the
// editor does not touch go back to the file exactly as they were read; the accessors decode and
// encode the fields (little-endian integers, one-byte flags, length-prefixed strings of fixed
// capacity, the 6-byte real of the upload compensation).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/cfgeditor.h"
#include "toolkit/real48.h"

namespace twnodcfg {

constexpr uint16_t kNodeRecordSize = 256;

// Byte offsets of the fields.
namespace off {
constexpr int directScreenWrites = 0;
constexpr int displayResultMessages = 1;
constexpr int printerOn = 3;
constexpr int ansiGraphics = 4;
constexpr int privateBbs = 5;
constexpr int secondPassword = 6;
constexpr int pagePrompt = 7;
constexpr int minBaudRate = 8;  // unsigned 16
constexpr int promptNewMessages = 10;
constexpr int promptNewUploads = 11;
constexpr int hardwareFlowOff = 12;
constexpr int errorCorrectingModem = 13;
constexpr int errorCorrectionMessage = 14;  // string[3]
constexpr int workFilesPath = 18;           // string[28]
constexpr int displayFilesPath = 47;        // string[28]
constexpr int protocolFilesPath = 76;       // string[28]
constexpr int messageFilesPath = 105;       // string[28]
constexpr int modemInitString = 134;        // string[56]
constexpr int serialPort = 191;             // unsigned 16
constexpr int answerRing = 193;
constexpr int nodeNumber = 194;
constexpr int baudRate = 195;             // signed 32
constexpr int uploadCompensation = 203;   // 6-byte real
constexpr int recordDate = 209;           // string[8]
constexpr int privateNodeSecurity = 218;  // signed 16
constexpr int disconnectDelay = 220;
constexpr int highSpeedAsync = 221;
constexpr int comIrq = 223;         // 8 bytes
constexpr int breakLength = 231;    // unsigned 16
constexpr int connectString = 233;  // string[7]
constexpr int preInitString = 241;  // string[6]
constexpr int colorMonitor = 255;
}  // namespace off

using tk::StrField;
namespace str {
constexpr StrField errorCorrectionMessage{off::errorCorrectionMessage, 3};
constexpr StrField workFilesPath{off::workFilesPath, 28};
constexpr StrField displayFilesPath{off::displayFilesPath, 28};
constexpr StrField protocolFilesPath{off::protocolFilesPath, 28};
constexpr StrField messageFilesPath{off::messageFilesPath, 28};
constexpr StrField modemInitString{off::modemInitString, 56};
constexpr StrField recordDate{off::recordDate, 8};
constexpr StrField connectString{off::connectString, 7};
constexpr StrField preInitString{off::preInitString, 6};
}  // namespace str

// What the editor writes into a new file: the defaults of every field, reserved bytes zero, the
// four directories and the creation date as given.
struct NodeDefaults {
  std::string workFilesPath, displayFilesPath, protocolFilesPath, messageFilesPath;
  std::string recordDate;  // MM-DD-YY
};

class NodeRecord;
NodeRecord DefaultNodeRecord(const NodeDefaults& d);

class NodeRecord : public tk::RecordImage<kNodeRecordSize> {
 public:
  using RecordImage::RecordImage;

  // Named fields.
  uint16_t minBaudRate() const { return U16(off::minBaudRate); }
  void setMinBaudRate(uint16_t v) { SetU16(off::minBaudRate, v); }
  uint16_t serialPort() const { return U16(off::serialPort); }
  void setSerialPort(uint16_t v) { SetU16(off::serialPort, v); }
  int32_t baudRate() const { return I32(off::baudRate); }
  void setBaudRate(int32_t v) { SetI32(off::baudRate, v); }
  int16_t privateNodeSecurity() const { return I16(off::privateNodeSecurity); }
  void setPrivateNodeSecurity(int16_t v) { SetI16(off::privateNodeSecurity, v); }
  uint16_t breakLength() const { return U16(off::breakLength); }
  void setBreakLength(uint16_t v) { SetU16(off::breakLength, v); }
  uint8_t comIrq(int line) const { return U8(off::comIrq + line - 1); }  // line 1..8
  void setComIrq(int line, uint8_t v) { SetU8(off::comIrq + line - 1, v); }
  tk::Real48 uploadCompensation() const {
    return tk::Real48::FromBytes(std::span(bytes()).subspan(off::uploadCompensation, 6));
  }
  void setUploadCompensation(const tk::Real48& v) {
    v.ToBytes(std::span(bytes()).subspan(off::uploadCompensation, 6));
  }

  friend bool operator==(const NodeRecord&, const NodeRecord&) = default;
};

}  // namespace twnodcfg
