/*
 * Builds the node record for a new file and merges an edited record with the one on disk. A table
 * of start offsets cuts the 256 bytes into units that the merge compares and copies whole, so it
 * must follow the header's offsets. Both functions work in memory only.
 */
#include "bbsdata/noderecord.h"

namespace bbsdata {
namespace {

using namespace nodeoff;

// Where each field and each reserved run (2, 199-202, 222, 248-254) begins; each line of the COM
// interrupt table is a field of its own.
constexpr int kNodeFieldStarts[] = {
    kDirectScreenWrites,
    kDisplayResultMessages,
    2,
    kPrinterOn,
    kAnsiGraphics,
    kPrivateBbs,
    kSecondPassword,
    kPagePrompt,
    kMinBaudRate,
    kPromptNewMessages,
    kPromptNewUploads,
    kHardwareFlowOff,
    kErrorCorrectingModem,
    kErrorCorrectionMessage,
    kWorkFilesPath,
    kDisplayFilesPath,
    kProtocolFilesPath,
    kMessageFilesPath,
    kModemInitString,
    kSerialPort,
    kAnswerRing,
    kNodeNumber,
    kBaudRate,
    199,
    kUploadCompensation,
    kRecordDate,
    kPrivateNodeSecurity,
    kDisconnectDelay,
    kHighSpeedAsync,
    222,
    kComIrq,
    kComIrq + 1,
    kComIrq + 2,
    kComIrq + 3,
    kComIrq + 4,
    kComIrq + 5,
    kComIrq + 6,
    kComIrq + 7,
    kBreakLength,
    kConnectString,
    kPreInitString,
    248,
    kColorMonitor,
    kNodeRecordSize,
};
// Checks the order and both ends only: an omitted start still compiles and joins two fields into
// one merge unit.
static_assert(FieldStartsAscend(kNodeFieldStarts, kNodeRecordSize));

}  // namespace

NodeRecord DefaultNodeRecord(const NodeDefaults& d) {
  // Starts all zero, so fields not set below, such as the minimum baud rate, stay 0 or off.
  NodeRecord r;
  r.setDirectScreenWrites(true);
  r.setAnsiGraphics(true);
  r.setPagePrompt(true);
  r.setPromptNewMessages(true);
  r.setPromptNewUploads(true);
  r.setHardwareFlowOff(true);
  r.setErrorCorrectionMessage("ARQ");
  r.setWorkFilesPath(d.workFilesPath);
  r.setDisplayFilesPath(d.displayFilesPath);
  r.setProtocolFilesPath(d.protocolFilesPath);
  r.setMessageFilesPath(d.messageFilesPath);
  r.setModemInitString("ATS0=0Q0V1E0M0H0S2=1X1^M");
  r.setSerialPort(1);
  r.setAnswerRing(1);
  r.setNodeNumber(1);
  r.setBaudRate(2400);
  r.setUploadCompensation(toolkit::Real48{{0x81, 0, 0, 0, 0, 0}});
  r.setRecordDate(d.recordDate);
  r.setPrivateNodeSecurity(15);
  r.setDisconnectDelay(28);
  const uint8_t irq[8] = {4, 3, 4, 3, 0, 0, 0, 0};
  for (int line = 1; line <= 8; ++line) r.setComIrq(line, irq[line - 1]);
  r.setConnectString("CONNECT");
  r.setPreInitString("ATZ^M");
  r.setColorMonitor(true);
  return r;
}

NodeRecord MergeNodeRecord(const NodeRecord& base, const NodeRecord& mine,
                           const NodeRecord& onDisk) {
  // When both sides changed a field, mine wins; one edited back to its base value takes the
  // disk's.
  return MergeChangedFields(base, mine, onDisk, kNodeFieldStarts);
}

}  // namespace bbsdata
