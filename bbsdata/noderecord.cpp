#include "bbsdata/noderecord.h"

namespace bbsdata {

NodeRecord DefaultNodeRecord(const NodeDefaults& d) {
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
  r.setUploadCompensation(tk::Real48{{0x81, 0, 0, 0, 0, 0}});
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

}  // namespace bbsdata
