// A fresh host directory mapped as drive C: (current directory C:\) for the life of the object,
// with host-side access to its files. Removed at the end, read-only entries and all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class ScratchDrive {
 public:
  ScratchDrive();
  ~ScratchDrive();
  ScratchDrive(const ScratchDrive&) = delete;
  ScratchDrive& operator=(const ScratchDrive&) = delete;

  // False (with the reason in why()) when the directory or the drive map could not be made.
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  const std::string& dir() const { return dir_; }
  // The host path of a file below the directory ("BBS/TWNODE.DAT").
  std::string Host(std::string_view rel) const;

  // Writes a file, making the directories on the way.
  void Put(std::string_view rel, std::string_view bytes) const;
  void Put(std::string_view rel, const std::vector<uint8_t>& bytes) const;
  std::string Get(std::string_view rel) const;
  std::vector<uint8_t> GetBytes(std::string_view rel) const;
  bool Exists(std::string_view rel) const;
  // Takes the write bits away (the DOS read-only attribute).
  void MakeReadOnly(std::string_view rel) const;
  // Sets a file's modification time 400 days back, so that a test can tell whether a program
  // wrote it afterwards (WrittenSinceAged).
  void Age(std::string_view rel) const;
  bool WrittenSinceAged(std::string_view rel) const;

 private:
  std::string dir_;
  std::string why_;
  bool ok_ = false;
};

}  // namespace testsupport
