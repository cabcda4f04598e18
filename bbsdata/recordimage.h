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

#include "toolkit/recordfield.h"

namespace bbsdata {

using toolkit::Field;
using toolkit::FieldType;
using toolkit::StrField;

template <size_t N>
class RecordImage {
 public:
  using Image = std::array<uint8_t, N>;
  static constexpr size_t kSize = N;

  RecordImage() { bytes_.fill(0); }
  explicit RecordImage(const Image& image) : bytes_(image) {}

  const Image& bytes() const { return bytes_; }
  Image& bytes() { return bytes_; }

  // The integers and flags at a byte offset, for the bytes no descriptor names.
  uint8_t U8(int offset) const { return bytes_[offset]; }
  void SetU8(int offset, uint8_t v) { bytes_[offset] = v; }
  uint16_t U16(int offset) const {
    return static_cast<uint16_t>(Number({offset, FieldType::kU16}));
  }
  void SetU16(int offset, uint16_t v) { SetNumber({offset, FieldType::kU16}, v); }
  int16_t I16(int offset) const { return static_cast<int16_t>(Number({offset, FieldType::kI16})); }
  void SetI16(int offset, int16_t v) { SetNumber({offset, FieldType::kI16}, v); }
  int32_t I32(int offset) const { return Number({offset, FieldType::kI32}); }
  void SetI32(int offset, int32_t v) { SetNumber({offset, FieldType::kI32}, v); }
  // The text of a string field: at most its capacity characters, whatever the length byte says.
  std::string Str(StrField f) const { return toolkit::GetText(bytes_, f); }
  std::string Str(const Field& f) const { return Str(f.Text()); }
  // Stores text cut to the field's capacity; bytes after the new length are left as they were.
  void SetStr(StrField f, std::string_view text) { toolkit::SetText(bytes_, f, text); }
  void SetStr(const Field& f, std::string_view text) { SetStr(f.Text(), text); }

  // A number field by its descriptor (toolkit::GetNumber, toolkit::SetNumber).
  int32_t Number(const Field& f) const { return toolkit::GetNumber(bytes_, f); }
  void SetNumber(const Field& f, int32_t v) { toolkit::SetNumber(bytes_, f, v); }

  friend bool operator==(const RecordImage&, const RecordImage&) = default;

 private:
  Image bytes_;
};

// The record to write when another program may have changed the file since it was read: every
// field that the editor changed since `base` (the record as last read or written) comes from
// `mine`, every other field and every reserved byte from `onDisk`. Fields are taken whole, so a
// number is never made of the bytes of two different values; each byte of a kBytes table is a
// field of its own. `fields` is the record's table, in order and tiling the record.
template <class Record>
Record MergeChangedFields(const Record& base, const Record& mine, const Record& onDisk,
                          std::span<const Field> fields) {
  Record out = onDisk;
  auto take = [&](size_t from, size_t to) {
    const bool changed = !std::equal(mine.bytes().begin() + from, mine.bytes().begin() + to,
                                     base.bytes().begin() + from);
    if (changed)
      std::copy(mine.bytes().begin() + from, mine.bytes().begin() + to, out.bytes().begin() + from);
  };
  for (const Field& f : fields) {
    const auto from = static_cast<size_t>(f.offset);
    const auto to = static_cast<size_t>(f.End());
    if (f.type == FieldType::kBytes) {
      for (size_t at = from; at < to; ++at) take(at, at + 1);
    } else {
      take(from, to);
    }
  }
  return out;
}

}  // namespace bbsdata
