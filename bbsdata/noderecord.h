// The node record of "TWNODE.DAT": one 256-byte record (record 0) that the BBS runs the node
// from. The record is kept as its image (recordimage.h); its fields are described once, in
// `nodefield` and the table `kNodeFields` (little-endian integers, one-byte flags,
// length-prefixed strings of fixed capacity, the 6-byte real of the upload compensation).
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

// The fields, in the order they lie in the record; the ranges are the values twnodcfg takes.
namespace nodefield {
using enum toolkit::FieldType;
constexpr int kPathCapacity = 28;
constexpr Field kDirectScreenWrites{0, kFlag};
constexpr Field kDisplayResultMessages{1, kFlag};
constexpr Field kReserved2{2, kReserved, 1};
constexpr Field kPrinterOn{3, kFlag};
constexpr Field kAnsiGraphics{4, kFlag};
constexpr Field kPrivateBbs{5, kFlag};
constexpr Field kSecondPassword{6, kFlag};
constexpr Field kPagePrompt{7, kFlag};
constexpr Field kMinBaudRate{8, kU16};  // any number the editor is given but -1
constexpr Field kPromptNewMessages{10, kFlag};
constexpr Field kPromptNewUploads{11, kFlag};
constexpr Field kHardwareFlowOff{12, kFlag};  // on: hardware flow control is off
constexpr Field kErrorCorrectingModem{13, kFlag};
constexpr Field kErrorCorrectionMessage{14, kText, 3};
constexpr Field kWorkFilesPath{18, kText, kPathCapacity};
constexpr Field kDisplayFilesPath{47, kText, kPathCapacity};
constexpr Field kProtocolFilesPath{76, kText, kPathCapacity};
constexpr Field kMessageFilesPath{105, kText, kPathCapacity};
constexpr Field kModemInitString{134, kText, 56};
constexpr Field kSerialPort{191, kU16, 0, 1, 8};
constexpr Field kAnswerRing{193, kByte, 0, 1, 9};
constexpr Field kNodeNumber{194, kByte, 0, 1, 255};
constexpr Field kBaudRate{195, kI32, 0, 0, INT32_MAX};
constexpr Field kReserved199{199, kReserved, 4};
constexpr Field kUploadCompensation{203, kReal48};
constexpr Field kRecordDate{209, kText, 8};  // MM-DD-YY
constexpr Field kPrivateNodeSecurity{218, kI16, 0, 0, 9999};
constexpr Field kDisconnectDelay{220, kByte, 0, 0, 255};
constexpr Field kHighSpeedAsync{221, kFlag};
constexpr Field kReserved222{222, kReserved, 1};
constexpr Field kComIrq{223, kBytes, 8, 1, 7};  // element k - 1 for line k
constexpr Field kBreakLength{231, kU16, 0, 0, 65535};
constexpr Field kConnectString{233, kText, 7};
constexpr Field kPreInitString{241, kText, 6};
constexpr Field kReserved248{248, kReserved, 7};
constexpr Field kColorMonitor{255, kFlag};
}  // namespace nodefield

// The record's table: every field and reserved run, in order.
inline constexpr Field kNodeFields[] = {
    nodefield::kDirectScreenWrites,
    nodefield::kDisplayResultMessages,
    nodefield::kReserved2,
    nodefield::kPrinterOn,
    nodefield::kAnsiGraphics,
    nodefield::kPrivateBbs,
    nodefield::kSecondPassword,
    nodefield::kPagePrompt,
    nodefield::kMinBaudRate,
    nodefield::kPromptNewMessages,
    nodefield::kPromptNewUploads,
    nodefield::kHardwareFlowOff,
    nodefield::kErrorCorrectingModem,
    nodefield::kErrorCorrectionMessage,
    nodefield::kWorkFilesPath,
    nodefield::kDisplayFilesPath,
    nodefield::kProtocolFilesPath,
    nodefield::kMessageFilesPath,
    nodefield::kModemInitString,
    nodefield::kSerialPort,
    nodefield::kAnswerRing,
    nodefield::kNodeNumber,
    nodefield::kBaudRate,
    nodefield::kReserved199,
    nodefield::kUploadCompensation,
    nodefield::kRecordDate,
    nodefield::kPrivateNodeSecurity,
    nodefield::kDisconnectDelay,
    nodefield::kHighSpeedAsync,
    nodefield::kReserved222,
    nodefield::kComIrq,
    nodefield::kBreakLength,
    nodefield::kConnectString,
    nodefield::kPreInitString,
    nodefield::kReserved248,
    nodefield::kColorMonitor,
};
static_assert(toolkit::FieldsTile(kNodeFields, kNodeRecordSize));

// Typed access to the fields the programs read by name; the editor reaches the others through
// its tables of descriptors.
class NodeRecord : public RecordImage<kNodeRecordSize> {
 public:
  using RecordImage::RecordImage;

  bool printerOn() const { return Number(nodefield::kPrinterOn) != 0; }
  uint16_t minBaudRate() const { return static_cast<uint16_t>(Number(nodefield::kMinBaudRate)); }
  void setMinBaudRate(uint16_t v) { SetNumber(nodefield::kMinBaudRate, v); }
  uint16_t serialPort() const { return static_cast<uint16_t>(Number(nodefield::kSerialPort)); }
  void setSerialPort(uint16_t v) { SetNumber(nodefield::kSerialPort, v); }
  uint8_t nodeNumber() const { return static_cast<uint8_t>(Number(nodefield::kNodeNumber)); }
  void setNodeNumber(uint8_t v) { SetNumber(nodefield::kNodeNumber, v); }
  int32_t baudRate() const { return Number(nodefield::kBaudRate); }
  void setBaudRate(int32_t v) { SetNumber(nodefield::kBaudRate, v); }
  int16_t privateNodeSecurity() const {
    return static_cast<int16_t>(Number(nodefield::kPrivateNodeSecurity));
  }
  void setPrivateNodeSecurity(int16_t v) { SetNumber(nodefield::kPrivateNodeSecurity, v); }
  uint16_t breakLength() const { return static_cast<uint16_t>(Number(nodefield::kBreakLength)); }
  void setBreakLength(uint16_t v) { SetNumber(nodefield::kBreakLength, v); }
  uint8_t comIrq(int line) const {  // line 1..8
    return static_cast<uint8_t>(Number(nodefield::kComIrq.Element(line - 1)));
  }
  void setComIrq(int line, uint8_t v) { SetNumber(nodefield::kComIrq.Element(line - 1), v); }
  toolkit::Real48 uploadCompensation() const {
    return toolkit::Real48::FromBytes(
        std::span(bytes()).subspan(nodefield::kUploadCompensation.offset, 6));
  }
  void setUploadCompensation(const toolkit::Real48& v) {
    v.ToBytes(std::span(bytes()).subspan(nodefield::kUploadCompensation.offset, 6));
  }
  std::string workFilesPath() const { return Str(nodefield::kWorkFilesPath); }
  void setWorkFilesPath(std::string_view v) { SetStr(nodefield::kWorkFilesPath, v); }
  std::string displayFilesPath() const { return Str(nodefield::kDisplayFilesPath); }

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
