// The fields of a fixed record of the BBS, as descriptors: where a field lies, what it holds, how
// many characters or bytes it has and the values an editor takes for it. A record's table of
// descriptors is the one statement of its layout: the typed accessors, the merge of a write and
// the editors' screens and switches all read it. Integers are little-endian; a text is a length
// byte and `capacity` characters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace toolkit {

enum class FieldType : uint8_t {
  kFlag,      // one byte: 0 off, anything else on; written as 0 or 1
  kByte,      // unsigned 8
  kU16,       // unsigned 16
  kI16,       // signed 16
  kI32,       // signed 32
  kText,      // a length byte and `capacity` characters
  kReal48,    // the 6-byte real (toolkit/real48.h)
  kBytes,     // `capacity` bytes, each a value of its own (a table such as the COM interrupts)
  kReserved,  // `capacity` bytes no program reads, carried through as read
};

// A string field: offset of its length byte and its capacity.
struct StrField {
  int offset;
  int capacity;
};

struct Field {
  int offset;
  FieldType type;
  int capacity = 0;  // characters of a text, bytes of kBytes and kReserved; else not used
  // The values an editor takes (a number that does not parse counts as -1); none given when
  // min > max.
  int32_t min = 1;
  int32_t max = 0;

  constexpr int Size() const {
    switch (type) {
      case FieldType::kFlag:
      case FieldType::kByte:
        return 1;
      case FieldType::kU16:
      case FieldType::kI16:
        return 2;
      case FieldType::kI32:
        return 4;
      case FieldType::kText:
        return capacity + 1;
      case FieldType::kReal48:
        return 6;
      case FieldType::kBytes:
      case FieldType::kReserved:
        return capacity;
    }
    return 0;
  }
  constexpr int End() const { return offset + Size(); }
  constexpr bool Takes(int32_t v) const { return min > max || (v >= min && v <= max); }
  // Element i (from 0) of a kBytes table, a byte with the table's range.
  constexpr Field Element(int i) const { return {offset + i, FieldType::kByte, 0, min, max}; }
  constexpr StrField Text() const { return {offset, capacity}; }
};

// True when the fields lie one after another from byte 0 to recordSize with no gap or overlap.
template <size_t N>
constexpr bool FieldsTile(const Field (&fields)[N], int recordSize) {
  int at = 0;
  for (const Field& f : fields) {
    if (f.offset != at || f.Size() <= 0) return false;
    at = f.End();
  }
  return at == recordSize;
}

// The value of a number field (kFlag, kByte, kU16, kI16, kI32) of a record's bytes; 0 for others.
inline int32_t GetNumber(std::span<const uint8_t> record, const Field& f) {
  const auto at = static_cast<size_t>(f.offset);
  switch (f.type) {
    case FieldType::kFlag:
    case FieldType::kByte:
      return record[at];
    case FieldType::kU16:
      return static_cast<uint16_t>(record[at] | (record[at + 1] << 8));
    case FieldType::kI16:
      return static_cast<int16_t>(static_cast<uint16_t>(record[at] | (record[at + 1] << 8)));
    case FieldType::kI32: {
      uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = (v << 8) | record[at + static_cast<size_t>(i)];
      return static_cast<int32_t>(v);
    }
    default:
      return 0;
  }
}

// Stores a number in a number field, keeping the bits the field has (a 16-bit field keeps the
// low 16 bits); a flag is written as 0 or 1. Other fields are left alone.
inline void SetNumber(std::span<uint8_t> record, const Field& f, int32_t v) {
  const auto at = static_cast<size_t>(f.offset);
  const auto u = static_cast<uint32_t>(v);
  switch (f.type) {
    case FieldType::kFlag:
      record[at] = v != 0 ? 1 : 0;
      break;
    case FieldType::kByte:
      record[at] = static_cast<uint8_t>(u);
      break;
    case FieldType::kU16:
    case FieldType::kI16:
      record[at] = static_cast<uint8_t>(u & 0xFF);
      record[at + 1] = static_cast<uint8_t>((u >> 8) & 0xFF);
      break;
    case FieldType::kI32:
      for (size_t i = 0; i < 4; ++i) record[at + i] = static_cast<uint8_t>(u >> (8 * i));
      break;
    default:
      break;
  }
}

// The text of a string field: at most its capacity characters, whatever the length byte says.
inline std::string GetText(std::span<const uint8_t> record, StrField f) {
  const auto at = static_cast<size_t>(f.offset);
  const size_t len = std::min<size_t>(record[at], static_cast<size_t>(f.capacity));
  return std::string(reinterpret_cast<const char*>(record.data() + at + 1), len);
}

// Stores text cut to the field's capacity; bytes after the new length are left as they were.
inline void SetText(std::span<uint8_t> record, StrField f, std::string_view text) {
  const auto at = static_cast<size_t>(f.offset);
  const size_t len = std::min(text.size(), static_cast<size_t>(f.capacity));
  record[at] = static_cast<uint8_t>(len);
  std::copy_n(text.begin(), len, record.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

}  // namespace toolkit
