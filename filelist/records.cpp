/*
 * Reads record 0 of a data file into a node or system record and picks single fields out of those
 * records. Both readers go through one template, which reports a failed open or read as false.
 */
#include "filelist/records.h"

#include "platform/dosfile.h"
#include "platform/runtime.h"

namespace twfbbs {
namespace {

template <typename Rec>
bool ReadOnce(std::string_view name, Rec& rec) {
  plat::RecordFile f;
  f.Assign(name, 256);
  f.Reset();
  if (plat::IOResult() != 0) return false;
  // Read into a fresh record, so a failed read leaves the caller's rec as it was.
  Rec fresh;
  f.Read(fresh.bytes().data());
  const bool ok = plat::IOResult() == 0;
  f.Close();
  // Collects the result of Close, so that it is not taken for the failure of a later operation.
  plat::IOResult();
  if (ok) rec = fresh;
  return ok;
}

}  // namespace

bool ReadNodeRecordOnce(NodeRecord& rec) {
  return ReadOnce("TWNODE.DAT", rec);
}

bool ReadSystemRecordOnce(std::string_view fileName, SystemRecord& rec) {
  return ReadOnce(fileName, rec);
}

std::string WorkFilesPath(const NodeRecord& n) {
  return n.Str(twnodcfg::str::workFilesPath);
}
std::string DisplayFilesPath(const NodeRecord& n) {
  return n.Str(twnodcfg::str::displayFilesPath);
}
bool AnsiGraphics(const NodeRecord& n) {
  return n.U8(twnodcfg::off::ansiGraphics) != 0;
}
uint8_t FileDescriptionLines(const SystemRecord& s) {
  return s.U8(twsyscfg::off::fileDescriptionLines);
}
void SetFileDescriptionLines(SystemRecord& s, uint8_t lines) {
  s.SetU8(twsyscfg::off::fileDescriptionLines, lines);
}
bool ConvertFileDescription(const SystemRecord& s) {
  return s.U8(twsyscfg::off::convertFileDescription) != 0;
}

}  // namespace twfbbs
