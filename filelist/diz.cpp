#include "filelist/diz.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "filelist/arj.h"
#include "platform/child.h"
#include "platform/clock.h"
#include "platform/fdio.h"
#include "toolkit/text.h"

namespace filelist {
namespace {

constexpr const char* kDizName = "FILE_ID.DIZ";
// An archive with more entries than this is not searched further (a listing of millions of
// empty entries would otherwise keep the scan busy).
constexpr int kMaxEntries = 100000;

// One leading "./" is dropped, as tar archives often store names that way. The length test comes
// before the loop, so the index stays inside kDizName and a name with a directory in front fails
// at once.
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

// Lets the unique_ptr free the reader on every return path.
struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Formats whose reader decompresses member data itself, so that passing over a member (in a
// solid block above all) costs as much as reading it.
bool DecompressesItself(int format) {
  switch (format & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_7ZIP:
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
    case ARCHIVE_FORMAT_CAB:
      return true;
    default:
      return false;
  }
}

// The work done in one archive against its limits. Behind a compression filter the measure is
// what the filter has handed to the archive reader (headers, skipped and read data alike);
// otherwise the member data read here.
class ArchiveWork {
 public:
  ArchiveWork(archive* a, const WorkLimits& limits)
      : a_(a), limits_(limits), deadline_(platform::GetClock().MonotonicMs() + limits.ms) {}
  void Read(size_t bytes) { read_ += static_cast<int64_t>(bytes); }
  bool Filtered() const { return archive_filter_count(a_) > 1; }
  bool Spent() const {
    const int64_t done = Filtered() ? archive_filter_bytes(a_, 0) : read_;
    return done > limits_.bytes || platform::GetClock().MonotonicMs() >= deadline_;
  }

 private:
  archive* a_;
  WorkLimits limits_;
  int64_t deadline_;
  int64_t read_ = 0;
};

// Reads the current member's data and throws it away, counting it, instead of leaving it to the
// next header read, which would decompress it out of sight of the limits. False when they ran
// out.
bool PassOver(archive* a, ArchiveWork& work) {
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) return true;  // a failure shows at the next header
    work.Read(size);
    if (work.Spent()) return false;
  }
}

// An archive up to this size is read whole in one go and the library reads it from memory.
constexpr int64_t kWholeRead = 256 * 1024;
constexpr size_t kBlock = 16384;

// The library's view of a larger archive: positioned reads of one block at a time, seeks that
// only move a number. The ZIP reader seeks to the end, reads the central directory, then the
// local headers up to the member: the blocks it does not ask for are never read.
struct Source {
  explicit Source(const platform::HostReadFile* f) : file(f) {}
  const platform::HostReadFile* file;
  int64_t pos = 0;
  char block[kBlock];
};

la_ssize_t SourceRead(archive*, void* data, const void** buf) {
  auto* s = static_cast<Source*>(data);
  *buf = s->block;
  const long n = s->file->ReadAt(s->block, kBlock, s->pos);
  if (n < 0) return ARCHIVE_FATAL;
  s->pos += n;
  return n;
}

la_int64_t SourceSeek(archive*, void* data, la_int64_t offset, int whence) {
  auto* s = static_cast<Source*>(data);
  const la_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->pos : s->file->size();
  if (base + offset < 0) return ARCHIVE_FATAL;
  s->pos = base + offset;
  return s->pos;
}

la_int64_t SourceSkip(archive*, void* data, la_int64_t request) {
  auto* s = static_cast<Source*>(data);
  const la_int64_t step = std::clamp<la_int64_t>(s->file->size() - s->pos, 0, request);
  s->pos += step;
  return step;
}

std::optional<std::string> ViaChild(const std::string& prog, std::vector<std::string> args,
                                    const platform::HostReadFile& archive, const DizOptions& opt) {
  args.insert(args.begin(), prog);
  auto res =
      platform::RunChild(args, {.timeMs = opt.timeLimitMs, .outputBytes = opt.sizeLimit}, &archive);
  if (!res) return std::nullopt;
  // unzip ends with 1 for warnings about an archive whose member it still wrote out.
  if (!res->cut && res->status != 0 && res->status != 1) return std::nullopt;
  return res->out;
}

}  // namespace

DizOptions DizOptionsFromEnvironment() {
  DizOptions opt;
  const char* all = std::getenv("TWDIZ");
  opt.allKinds = all != nullptr && toolkit::UpperCaseText(all) == "ALL";
  opt.unzipPath = platform::FindProgram("unzip");
  opt.arjPath = platform::FindProgram("arj");
  return opt;
}

LibraryRead ReadDizWithLibrary(const platform::HostReadFile& file, bool zipOnly, size_t sizeLimit,
                               std::string* text, std::string* memberName,
                               const WorkLimits& limits) {
  // The file and what was read of it outlive the archive object, which reads them until it is
  // freed.
  if (!file.ok()) return LibraryRead::kDamaged;
  std::string whole;
  Source source(&file);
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
  if (file.size() <= kWholeRead) {
    if (!platform::ReadHostFile(file, kWholeRead, &whole) ||
        archive_read_open_memory(a.get(), whole.data(), whole.size()) != ARCHIVE_OK)
      return LibraryRead::kDamaged;
  } else {
    archive_read_set_callback_data(a.get(), &source);
    archive_read_set_read_callback(a.get(), SourceRead);
    archive_read_set_seek_callback(a.get(), SourceSeek);
    archive_read_set_skip_callback(a.get(), SourceSkip);
    if (archive_read_open1(a.get()) != ARCHIVE_OK) return LibraryRead::kDamaged;
  }
  ArchiveWork work(a.get(), limits);
  // One compression filter decompresses in proportion to what it hands on, which is counted; a
  // filter on a filter's output (a bzip2 stream of empty gzip members) could work on unseen.
  if (archive_filter_count(a.get()) > 2) return LibraryRead::kTooMuchWork;
  archive_entry* entry = nullptr;
  for (int n = 0; n < kMaxEntries; ++n) {
    if (work.Spent()) return LibraryRead::kTooMuchWork;
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) return LibraryRead::kNoMember;
    if (r == ARCHIVE_FATAL) return LibraryRead::kDamaged;
    if (r == ARCHIVE_FAILED) continue;
    // A link or directory named FILE_ID.DIZ is not the member.
    if (!IsTopLevelDiz(archive_entry_pathname(entry)) ||
        archive_entry_filetype(entry) != AE_IFREG) {
      if ((work.Filtered() || DecompressesItself(archive_format(a.get()))) &&
          !PassOver(a.get(), work))
        return LibraryRead::kTooMuchWork;
      continue;
    }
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
      work.Read(static_cast<size_t>(got));
      if (work.Spent()) return LibraryRead::kTooMuchWork;
    }
    if (text) *text = std::move(out);
    return LibraryRead::kFound;
  }
  return LibraryRead::kNoMember;
}

std::optional<std::string> ReadFileIdDiz(const platform::HostReadFile& archive,
                                         const DizOptions& opt) {
  std::string text, member;
  const LibraryRead r =
      ReadDizWithLibrary(archive, !opt.allKinds, opt.sizeLimit, &text, &member, opt.work);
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
    case LibraryRead::kTooMuchWork:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace filelist
