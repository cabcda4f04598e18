// A fixed-size record of the BBS kept as the bytes it has on disk, so that reserved bytes, bytes
// beyond a string's length and every byte a program does not touch go back exactly as they were
// read. Integers are little-endian; a string field is a length byte and capacity characters.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bbsdata {

// A string field of a record: offset of its length byte and its capacity.
struct StrField {
  int offset;
  int capacity;
};

template <size_t N>
class RecordImage {
 public:
  using Image = std::array<uint8_t, N>;
  static constexpr size_t kSize = N;

  RecordImage() { bytes_.fill(0); }
  explicit RecordImage(const Image& image) : bytes_(image) {}

  const Image& bytes() const { return bytes_; }
  Image& bytes() { return bytes_; }

  uint8_t U8(int offset) const { return bytes_[offset]; }
  void SetU8(int offset, uint8_t v) { bytes_[offset] = v; }
  // A flag byte: 0 off, anything else on; setting writes 0 or 1.
  bool Flag(int offset) const { return bytes_[offset] != 0; }
  void SetFlag(int offset, bool on) { bytes_[offset] = on ? 1 : 0; }
  uint16_t U16(int offset) const {
    return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  void SetU16(int offset, uint16_t v) {
    bytes_[offset] = static_cast<uint8_t>(v & 0xFF);
    bytes_[offset + 1] = static_cast<uint8_t>(v >> 8);
  }
  int16_t I16(int offset) const { return static_cast<int16_t>(U16(offset)); }
  void SetI16(int offset, int16_t v) { SetU16(offset, static_cast<uint16_t>(v)); }
  int32_t I32(int offset) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes_[offset + i];
    return static_cast<int32_t>(v);
  }
  void SetI32(int offset, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(u >> (8 * i));
  }
  // The text of a string field: at most its capacity characters, whatever the length byte says.
  std::string Str(StrField f) const {
    const size_t len = std::min<size_t>(bytes_[f.offset], static_cast<size_t>(f.capacity));
    return std::string(reinterpret_cast<const char*>(bytes_.data() + f.offset + 1), len);
  }
  // Stores text cut to the field's capacity; bytes after the new length are left as they were.
  void SetStr(StrField f, std::string_view text) {
    const size_t len = std::min(text.size(), static_cast<size_t>(f.capacity));
    bytes_[f.offset] = static_cast<uint8_t>(len);
    std::copy_n(text.begin(), len, bytes_.begin() + f.offset + 1);
  }

  friend bool operator==(const RecordImage&, const RecordImage&) = default;

 private:
  Image bytes_;
};

// The record to write when another program may have changed the file since it was read: every
// field that the editor changed since `base` (the record as last read or written) comes from
// `mine`, every other field and every reserved byte from `onDisk`. Fields are taken whole, so a
// number is never made of the bytes of two different values. `starts` are the ascending offsets
// at which the fields and reserved runs begin, from 0, ending with the record size.
template <class Record, size_t M>
Record MergeChangedFields(const Record& base, const Record& mine, const Record& onDisk,
                          const int (&starts)[M]) {
  Record out = onDisk;
  for (size_t i = 0; i + 1 < M; ++i) {
    const auto from = static_cast<size_t>(starts[i]);
    const auto to = static_cast<size_t>(starts[i + 1]);
    const bool changed = !std::equal(mine.bytes().begin() + from, mine.bytes().begin() + to,
                                     base.bytes().begin() + from);
    if (changed)
      std::copy(mine.bytes().begin() + from, mine.bytes().begin() + to, out.bytes().begin() + from);
  }
  return out;
}

template <size_t M>
constexpr bool FieldStartsAscend(const int (&starts)[M], int recordSize) {
  for (size_t i = 1; i < M; ++i)
    if (starts[i] <= starts[i - 1]) return false;
  return starts[0] == 0 && starts[M - 1] == recordSize;
}

}  // namespace bbsdata
