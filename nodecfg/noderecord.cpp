/*
 * Builds the record for a new node file by setting the fields with a default of their own and
 * copying paths and date from the caller.
 */
#include "nodecfg/noderecord.h"

namespace twnodcfg {

NodeRecord DefaultNodeRecord(const NodeDefaults& d) {
  NodeRecord r;
  r.SetU8(off::directScreenWrites, 1);
  r.SetU8(off::ansiGraphics, 1);
  r.SetU8(off::pagePrompt, 1);
  r.SetU8(off::promptNewMessages, 1);
  r.SetU8(off::promptNewUploads, 1);
  // Inverted flag: 1 turns hardware flow control off.
  r.SetU8(off::hardwareFlowOff, 1);
  r.SetStr(str::errorCorrectionMessage, "ARQ");
  r.SetStr(str::workFilesPath, d.workFilesPath);
  r.SetStr(str::displayFilesPath, d.displayFilesPath);
  r.SetStr(str::protocolFilesPath, d.protocolFilesPath);
  r.SetStr(str::messageFilesPath, d.messageFilesPath);
  r.SetStr(str::modemInitString, "ATS0=0Q0V1E0M0H0S2=1X1^M");
  r.setSerialPort(1);
  r.SetU8(off::answerRing, 1);
  r.SetU8(off::nodeNumber, 1);
  r.setBaudRate(2400);
  // Exponent byte 0x81 with a zero fraction is 1.0, a ratio of 1 to 1.
  r.setUploadCompensation(tk::Real48{{0x81, 0, 0, 0, 0, 0}});
  r.SetStr(str::recordDate, d.recordDate);
  r.setPrivateNodeSecurity(15);
  r.SetU8(off::disconnectDelay, 28);
  // setComIrq counts lines from 1, hence the line - 1 below.
  const uint8_t irq[8] = {4, 3, 4, 3, 0, 0, 0, 0};
  for (int line = 1; line <= 8; ++line) r.setComIrq(line, irq[line - 1]);
  r.SetStr(str::connectString, "CONNECT");
  r.SetStr(str::preInitString, "ATZ^M");
  r.SetU8(off::colorMonitor, 1);
  return r;
}

}  // namespace twnodcfg
