// The unattended run of the lister, for cron and scripts: the areas named on the command line
// are listed as the interactive run lists them when the sysop takes descriptions from
// FILE_ID.DIZ and adds every file, and a listing that was appended to is checked.
#include <optional>
#include <string>
#include <vector>

#include "filelist/lister.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "toolkit/runstate.h"
#include "toolkit/text.h"

namespace filelist {
namespace {

struct Options {
  std::optional<uint16_t> area;  // none: every area
  bool haveArea = false;
  bool yes = false;
  bool forceNew = false;
  bool forceAppend = false;
  bool useFileDate = true;
  bool purge = false;
};

[[noreturn]] void Refuse(std::string line) {
  platform::EndUnattended(platform::kExitUsage, std::move(line));
}

// The value of "--name VALUE" or "--name=VALUE" at args[i] (i moves past it), or nothing when
// args[i] is not that switch.
std::optional<std::string> ValueOf(const std::vector<std::string>& args, size_t& i,
                                   std::string_view name) {
  const std::string& a = args[i];
  if (a == name) {
    if (i + 1 >= args.size()) Refuse(std::string(name) + " needs a value (see mktwfbbs --help)");
    return args[++i];
  }
  if (a.size() > name.size() && a.starts_with(name) && a[name.size()] == '=')
    return a.substr(name.size() + 1);
  return std::nullopt;
}

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (auto v = ValueOf(args, i, "--area")) {
      o.haveArea = true;
      if (*v == "all") {
        o.area.reset();
        continue;
      }
      const auto n = toolkit::ParseNumber(*v);
      if (!n || *n < 1 || *n > 65535) Refuse("--area " + *v + ": not an area number or all");
      o.area = static_cast<uint16_t>(*n);
    } else if (auto d = ValueOf(args, i, "--date")) {
      if (*d != "file" && *d != "today") Refuse("--date " + *d + ": file or today");
      o.useFileDate = *d == "file";
    } else if (a == "--new") {
      o.forceNew = true;
    } else if (a == "--append") {
      o.forceAppend = true;
    } else if (a == "--purge") {
      o.purge = true;
    } else if (a == "--yes") {
      o.yes = true;
    } else {
      Refuse("unknown switch \"" + a + "\" (see mktwfbbs --help)");
    }
  }
  if (!o.haveArea || !o.yes)
    Refuse("an unattended run needs --area N or --area all, and --yes (see mktwfbbs --help)");
  if (o.forceNew && o.forceAppend) Refuse("--new and --append exclude each other");
  return o;
}

// One area, as the interactive run does it with the answers the options give.
void ListArea(ListerState& st, const Options& o, uint16_t number) {
  st.appendMode = false;
  if (const std::string refused = TakeArea(st, number); !refused.empty())
    return TellAreaFailure(st, refused);
  const std::string raw = st.listingDir;
  const Step path = CheckAreaPath(st, raw);
  if (path.next == Step::Next::kEnd) platform::Halt(path.exitCode);
  if (path.next == Step::Next::kSkipArea) return;
  st.listingDir = NormalizeDirPath(raw);
  st.useFileDate = o.useFileDate;
  st.useFileIdDiz = true;
  st.askEachFile = false;
  st.appendMode = ListingExists(st) && !o.forceNew;
  FillListing(st);  // asks nothing here, so it always goes on
  if (!st.appendMode) return;
  if (HasRoomForCheck(st))
    CheckListing(st);
  else
    TellAreaFailure(st, "no room on the drive to check " + st.listingName);
}

}  // namespace

std::string AreaTag(const ListerState& st) {
  return "area " + std::to_string(st.areaNumber) + ": ";
}

void TellAreaFailure(ListerState& st, std::string_view what) {
  platform::TellAtEnd(AreaTag(st) + std::string(what));
  st.areaFailed = true;
}

void RunUnattendedLister(const DizOptions& diz, const std::vector<std::string>& args) {
  // The exit procedure closes a listing a run-time error left open: a new one that was not
  // written whole goes, the old one stays.
  ListerState& st = toolkit::MakeRunState<ListerState>([](ListerState& s) { CloseListing(s); });
  st.diz = diz;
  st.unattended = true;
  const Options o = ParseOptions(args);
  st.purge = o.purge;
  st.startDir = platform::dos::GetCurDir(0).value;
  LoadRecords(st);
  CountFileAreas(st);
  if (o.area && *o.area > st.areaCount)
    Refuse("--area " + std::to_string(*o.area) + ": there are " + std::to_string(st.areaCount) +
           " file areas");
  if (o.area) {
    ListArea(st, o, *o.area);
  } else {
    // The count is taken again at every area, as another node may change the file meanwhile.
    for (uint16_t n = 1; n <= st.areaCount; ++n) ListArea(st, o, n);
  }
  if (st.areaFailed) platform::Halt(kExitAreaFailed);
}

}  // namespace filelist
