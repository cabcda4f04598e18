/*
 * Supplies the starting contents of a node record and the three-way merge used when the file may
 * have changed since it was read. Both go through the field descriptors.
 */
#include "bbsdata/noderecord.h"

namespace bbsdata {

NodeRecord DefaultNodeRecord(const NodeDefaults& d) {
  using namespace nodefield;
  NodeRecord r;
  // The record starts zeroed, so flags missing from this list are off.
  for (const Field& flag : {kDirectScreenWrites, kAnsiGraphics, kPagePrompt, kPromptNewMessages,
                            kPromptNewUploads, kHardwareFlowOff, kColorMonitor})
    r.SetNumber(flag, 1);
  r.SetStr(kErrorCorrectionMessage, "ARQ");
  r.SetStr(kWorkFilesPath, d.workFilesPath);
  r.SetStr(kDisplayFilesPath, d.displayFilesPath);
  r.SetStr(kProtocolFilesPath, d.protocolFilesPath);
  r.SetStr(kMessageFilesPath, d.messageFilesPath);
  r.SetStr(kModemInitString, "ATS0=0Q0V1E0M0H0S2=1X1^M");
  r.SetNumber(kSerialPort, 1);
  r.SetNumber(kAnswerRing, 1);
  r.SetNumber(kNodeNumber, 1);
  r.SetNumber(kBaudRate, 2400);
  // This is 1.0: exponent byte 0x81 less the bias 129 gives 2^0, and a zero mantissa keeps its
  // implied leading 1.
  r.setUploadCompensation(toolkit::Real48{{0x81, 0, 0, 0, 0, 0}});
  r.SetStr(kRecordDate, d.recordDate);
  r.SetNumber(kPrivateNodeSecurity, 15);
  r.SetNumber(kDisconnectDelay, 28);
  const uint8_t irq[8] = {4, 3, 4, 3, 0, 0, 0, 0};
  for (int line = 1; line <= 8; ++line) r.setComIrq(line, irq[line - 1]);
  r.SetStr(kConnectString, "CONNECT");
  r.SetStr(kPreInitString, "ATZ^M");
  return r;
}

NodeRecord MergeNodeRecord(const NodeRecord& base, const NodeRecord& mine,
                           const NodeRecord& onDisk) {
  return MergeChangedFields(base, mine, onDisk, std::span<const Field>(kNodeFields));
}

}  // namespace bbsdata
