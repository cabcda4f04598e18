#include "filelist/diz.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "filelist/arj.h"
#include "platform/clock.h"

namespace filelist {
namespace {

constexpr const char* kDizName = "FILE_ID.DIZ";
// An archive with more entries than this is not searched further (a listing of millions of
// empty entries would otherwise keep the scan busy).
constexpr int kMaxEntries = 100000;

bool IsTopLevelDiz(const char* path) {
  if (path == nullptr) return false;
  std::string_view name(path);
  if (name.starts_with("./")) name.remove_prefix(2);
  if (name.size() != std::strlen(kDizName)) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kDizName[i]) return false;
  }
  return true;
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

std::string FindOnPath(const char* prog) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') {
      std::string cand = dir + "/" + prog;
      if (access(cand.c_str(), X_OK) == 0) return cand;
    }
    start = end + 1;
  }
  return {};
}

std::optional<std::string> ViaChild(const std::string& prog, std::vector<std::string> args,
                                    const platform::dos::ReadOnlyFile& archive,
                                    const DizOptions& opt) {
  args.insert(args.begin(), prog);
  auto res = RunForOutput(args, archive.fd(), opt.sizeLimit, opt.timeLimitMs);
  if (!res) return std::nullopt;
  // unzip ends with 1 for warnings about an archive whose member it still wrote out.
  if (!res->cut && res->status != 0 && res->status != 1) return std::nullopt;
  return res->out;
}

}  // namespace

DizOptions DizOptionsFromEnvironment() {
  DizOptions opt;
  const char* all = std::getenv("TWDIZ");
  opt.allKinds = all != nullptr && strcasecmp(all, "all") == 0;
  opt.unzipPath = FindOnPath("unzip");
  opt.arjPath = FindOnPath("arj");
  return opt;
}

LibraryRead ReadDizWithLibrary(const platform::dos::ReadOnlyFile& file, bool zipOnly,
                               size_t sizeLimit, std::string* text, std::string* memberName) {
  if (!file.ok() || !file.Rewind()) return LibraryRead::kDamaged;
  const int fd = file.fd();
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  if (!a) return LibraryRead::kDamaged;
  if (zipOnly) {
    archive_read_support_format_zip_seekable(a.get());
  } else {
    // Archive kinds by content. Not "all": the mtree reader takes file contents from paths named
    // in the text, and some filters start outside programs.
    archive_read_support_format_zip_seekable(a.get());
    archive_read_support_format_lha(a.get());
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    archive_read_support_format_7zip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_cab(a.get());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_filter_lzma(a.get());
    archive_read_support_filter_compress(a.get());
  }
  if (archive_read_open_fd(a.get(), fd, 16384) != ARCHIVE_OK) return LibraryRead::kDamaged;
  archive_entry* entry = nullptr;
  for (int n = 0; n < kMaxEntries; ++n) {
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) return LibraryRead::kNoMember;
    if (r == ARCHIVE_FATAL) return LibraryRead::kDamaged;
    if (r == ARCHIVE_FAILED) continue;
    if (!IsTopLevelDiz(archive_entry_pathname(entry))) continue;
    // A link or directory named FILE_ID.DIZ is not the member.
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    if (memberName) *memberName = archive_entry_pathname(entry);
    if (archive_entry_is_encrypted(entry)) return LibraryRead::kEncrypted;
    std::string out;
    char buf[8192];
    while (out.size() < sizeLimit) {
      const size_t want = std::min(sizeof buf, sizeLimit - out.size());
      const la_ssize_t got = archive_read_data(a.get(), buf, want);
      if (got == 0) break;
      if (got < 0) {
        const char* why = archive_error_string(a.get());
        if (why && std::strstr(why, "Unsupported") != nullptr) return LibraryRead::kRefused;
        if (why && std::strstr(why, "ncrypt") != nullptr) return LibraryRead::kEncrypted;
        return LibraryRead::kDamaged;
      }
      out.append(buf, static_cast<size_t>(got));
    }
    if (text) *text = std::move(out);
    return LibraryRead::kFound;
  }
  return LibraryRead::kNoMember;
}

std::optional<ChildOutput> RunForOutput(const std::vector<std::string>& argv, int passFd,
                                        size_t sizeLimit, int timeLimitMs) {
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return std::nullopt;
  int pipeFd[2];
  if (pipe2(pipeFd, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (passFd >= 0) posix_spawn_file_actions_adddup2(&fa, passFd, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> cargv;
  for (const auto& s : argv) cargv.push_back(const_cast<char*>(s.c_str()));
  cargv.push_back(nullptr);
  char env1[] = "PATH=/usr/bin:/bin";
  char env2[] = "LC_ALL=C";
  char* envp[] = {env1, env2, nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &fa, &attr, cargv.data(), envp);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close(pipeFd[1]);
  if (rc != 0) {
    close(pipeFd[0]);
    return std::nullopt;
  }
  ChildOutput res;
  bool timedOut = false;
  platform::Clock& clock = platform::GetClock();
  const int64_t deadline = clock.MonotonicMs() + timeLimitMs;
  char buf[8192];
  for (;;) {
    const int64_t left = deadline - clock.MonotonicMs();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{pipeFd[0], POLLIN, 0};
    const int pr = poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 1 << 30)));
    if (pr < 0 && errno == EINTR) continue;
    if (pr == 0) {
      timedOut = true;
      break;
    }
    if (pr < 0) break;
    const ssize_t got = read(pipeFd[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const size_t take = std::min(static_cast<size_t>(got), sizeLimit - res.out.size());
    res.out.append(buf, take);
    if (res.out.size() >= sizeLimit && take < static_cast<size_t>(got)) {
      res.cut = true;
      break;
    }
    if (res.out.size() >= sizeLimit) {
      // Exactly at the limit: one more byte tells a cut member from a whole one.
      char more;
      pollfd q{pipeFd[0], POLLIN, 0};
      if (poll(&q, 1, static_cast<int>(std::max<int64_t>(0, deadline - clock.MonotonicMs()))) > 0 &&
          read(pipeFd[0], &more, 1) == 1)
        res.cut = true;
      break;
    }
  }
  close(pipeFd[0]);
  int status = 0;
  if (timedOut || res.cut) kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) return std::nullopt;
  if (!res.cut) res.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return res;
}

std::optional<std::string> ReadFileIdDiz(const platform::dos::ReadOnlyFile& archive,
                                         const DizOptions& opt) {
  std::string text, member;
  const LibraryRead r = ReadDizWithLibrary(archive, !opt.allKinds, opt.sizeLimit, &text, &member);
  switch (r) {
    case LibraryRead::kFound:
      return text;
    case LibraryRead::kRefused:
      if (opt.unzipPath.empty()) return std::nullopt;
      // The member's own spelling: FILE_ID.DIZ in some case holds no pattern character, and the
      // archive is passed as a descriptor, so neither can become an option or a pattern.
      return ViaChild(opt.unzipPath, {"-p", "-qq", "/dev/fd/3", member}, archive, opt);
    case LibraryRead::kDamaged:
      if (opt.allKinds) return ReadArjDiz(archive, opt);
      return std::nullopt;
    case LibraryRead::kNoMember:
    case LibraryRead::kEncrypted:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace filelist
