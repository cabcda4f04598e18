// The file listing floor: what a listing of ZIP archives needs and no more. For each ".ZIP" of
// the area directory it reads the end of the archive (the central directory), finds the
// FILE_ID.DIZ member there, reads that member alone (stored or deflated), and writes the entry
// line; the listing is written in one go at the end.
//   listing_floor AREA-DIR LISTING          a new listing (six header lines first)
//   listing_floor AREA-DIR LISTING append   adds the files the listing does not name yet
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

uint32_t U16(const unsigned char* p) {
  return p[0] | p[1] << 8;
}
uint32_t U32(const unsigned char* p) {
  return U16(p) | U16(p + 2) << 16;
}

std::string Diz(int fd, off_t size) {
  unsigned char tail[65536 + 22];
  const off_t want = size < static_cast<off_t>(sizeof tail) ? size : sizeof tail;
  if (want < 22 || pread(fd, tail, want, size - want) != want) return {};
  long e = want - 22;
  while (e >= 0 && U32(tail + e) != 0x06054b50) --e;
  if (e < 0) return {};
  const uint32_t cdSize = U32(tail + e + 12), cdOff = U32(tail + e + 16);
  std::string cd(cdSize, '\0');
  if (pread(fd, cd.data(), cdSize, cdOff) != static_cast<ssize_t>(cdSize)) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(cd.data());
  for (size_t at = 0; at + 46 <= cd.size() && U32(p + at) == 0x02014b50;) {
    const uint32_t nameLen = U16(p + at + 28), extra = U16(p + at + 30), note = U16(p + at + 32);
    if (nameLen == 11 && strncasecmp(cd.data() + at + 46, "FILE_ID.DIZ", 11) == 0) {
      const uint32_t method = U16(p + at + 10), csize = U32(p + at + 20), usize = U32(p + at + 24);
      const uint32_t local = U32(p + at + 42);
      unsigned char lh[30];
      if (pread(fd, lh, 30, local) != 30) return {};
      std::string data(csize, '\0');
      if (pread(fd, data.data(), csize, local + 30 + U16(lh + 26) + U16(lh + 28)) !=
          static_cast<ssize_t>(csize))
        return {};
      if (method == 0) return data;
      std::string out(usize, '\0');
      z_stream z{};
      inflateInit2(&z, -15);
      z.next_in = reinterpret_cast<Bytef*>(data.data());
      z.avail_in = csize;
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = usize;
      inflate(&z, Z_FINISH);
      inflateEnd(&z);
      out.resize(z.total_out);
      return out;
    }
    at += 46 + nameLen + extra + note;
  }
  return {};
}

std::string Trim(std::string s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The description: lines trimmed, those under 6 characters skipped, 44 characters of each,
// 220 in all, joined by 0x02.
std::string Describe(const std::string& text) {
  std::string d;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(at, end - at));
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (line.size() < 6 || d.size() >= 220) continue;
    d = Trim(d + line.substr(0, std::min<size_t>(44, 220 - d.size()))) + '\x02';
  }
  if (!d.empty()) d.pop_back();
  return d;
}

std::string SizeText(long long n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
  return digits + "  ";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string area = argv[1], listing = argv[2];
  const bool append = argc > 3;
  std::string out;
  std::unordered_set<std::string> listed;
  if (append) {
    FILE* f = std::fopen(listing.c_str(), "rb");
    if (!f) return 1;
    char line[512];
    while (std::fgets(line, sizeof line, f)) listed.insert(Trim(std::string(line, 12)));
    std::fclose(f);
  } else {
    for (int i = 0; i < 6; ++i) out += "header line\r\n";
  }
  const time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  char date[32];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d  ", t.tm_mon + 1, t.tm_mday, t.tm_year % 100);
  const int dir = open(area.c_str(), O_RDONLY | O_DIRECTORY);
  DIR* d = fdopendir(dir);
  if (!d) return 1;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() < 5 || name.size() > 12 || name == "TWFILES.BBS") continue;
    if (append && listed.count(name)) continue;
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string description;
    if (strcasecmp(name.c_str() + name.size() - 4, ".ZIP") == 0) {
      const int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        description = Describe(Diz(fd, st.st_size));
        close(fd);
      }
    }
    std::string sizeDate = SizeText(st.st_size) + date;
    if (sizeDate.size() < 21) sizeDate.insert(0, 21 - sizeDate.size(), ' ');
    out += name + std::string(12 - name.size(), ' ') + sizeDate + description + "\r\n";
  }
  closedir(d);
  const int fd = open(listing.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
  if (fd < 0 || write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return 1;
  close(fd);
  return 0;
}
