#include "nodecfg/noderecord.h"

#include <algorithm>

namespace twnodcfg {

uint16_t NodeRecord::U16(int offset) const {
  return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
}

void NodeRecord::SetU16(int offset, uint16_t v) {
  bytes_[offset] = static_cast<uint8_t>(v & 0xFF);
  bytes_[offset + 1] = static_cast<uint8_t>(v >> 8);
}

int32_t NodeRecord::I32(int offset) const {
  const uint32_t v = static_cast<uint32_t>(bytes_[offset]) |
                     (static_cast<uint32_t>(bytes_[offset + 1]) << 8) |
                     (static_cast<uint32_t>(bytes_[offset + 2]) << 16) |
                     (static_cast<uint32_t>(bytes_[offset + 3]) << 24);
  return static_cast<int32_t>(v);
}

void NodeRecord::SetI32(int offset, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(u >> (8 * i));
}

std::string NodeRecord::Str(StrField f) const {
  const int len = std::min<int>(bytes_[f.offset], f.capacity);
  return std::string(reinterpret_cast<const char*>(bytes_.data() + f.offset + 1),
                     static_cast<size_t>(len));
}

void NodeRecord::SetStr(StrField f, std::string_view text) {
  const size_t len = std::min(text.size(), static_cast<size_t>(f.capacity));
  bytes_[f.offset] = static_cast<uint8_t>(len);
  std::copy_n(text.begin(), len, bytes_.begin() + f.offset + 1);
}

NodeRecord DefaultNodeRecord(const NodeDefaults& d) {
  NodeRecord r;
  r.SetU8(off::directScreenWrites, 1);
  r.SetU8(off::ansiGraphics, 1);
  r.SetU8(off::pagePrompt, 1);
  r.SetU8(off::promptNewMessages, 1);
  r.SetU8(off::promptNewUploads, 1);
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
  r.setUploadCompensation(tk::Real48{{0x81, 0, 0, 0, 0, 0}});
  r.SetStr(str::recordDate, d.recordDate);
  r.setPrivateNodeSecurity(15);
  r.SetU8(off::disconnectDelay, 28);
  const uint8_t irq[8] = {4, 3, 4, 3, 0, 0, 0, 0};
  for (int line = 1; line <= 8; ++line) r.setComIrq(line, irq[line - 1]);
  r.SetStr(str::connectString, "CONNECT");
  r.SetStr(str::preInitString, "ATZ^M");
  r.SetU8(off::colorMonitor, 1);
  return r;
}

}  // namespace twnodcfg
