// The Turbo Pascal 6-byte real ("Real", 48 bits) as it lies in record files and in memory:
//   byte 0      exponent e with bias 129; e = 0 means 0.0 whatever the other bytes hold
//   bytes 1..5  39-bit fraction f, least significant byte first (byte 5 holds its top 7 bits)
//   byte 5 bit 7  sign s
//   value = (-1)^s * 2^(e - 129) * (1 + f / 2^39)
// 1.0 is stored as 81 00 00 00 00 00.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace toolkit {

struct Real48 {
  std::array<uint8_t, 6> bytes{};  // all zero: 0.0

  // Largest magnitude a 6-byte real holds: 2^126 * (2 - 2^-39).
  static double MaxMagnitude();
  // Smallest non-zero magnitude: 2^-128.
  static double MinMagnitude();

  // Exact for every 6-byte real (39 fraction bits fit in a double's 52).
  double ToDouble() const;

  // Converts a double, rounding the fraction to nearest (ties to even). Magnitudes below half of
  // the smallest real become 0.0; NaN, infinities and magnitudes that round beyond the largest
  // real give no value. Negative zero is stored as plain zero.
  static std::optional<Real48> FromDouble(double value);

  // Like FromDouble, but out-of-range values become the largest real of their sign and NaN
  // becomes 0.0; for callers that must store something.
  static Real48 FromDoubleClamped(double value);

  // Reads the 6 bytes as stored; the span must hold at least 6 bytes, else 0.0 is returned.
  static Real48 FromBytes(std::span<const uint8_t> raw);
  // Writes the 6 bytes; does nothing when the span holds fewer than 6.
  void ToBytes(std::span<uint8_t> out) const;

  bool IsZero() const { return bytes[0] == 0; }

  friend bool operator==(const Real48&, const Real48&) = default;
};

static_assert(sizeof(Real48) == 6, "a 6-byte real is exactly six bytes");

}  // namespace toolkit
