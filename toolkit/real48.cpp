#include "toolkit/real48.h"

#include <cmath>
#include <cstring>

namespace toolkit {

namespace {

constexpr int kBias = 129;
constexpr int kFractionBits = 39;
constexpr uint64_t kFractionMask = (uint64_t{1} << kFractionBits) - 1;

}  // namespace

double Real48::MaxMagnitude() {
  return std::ldexp(2.0 - std::ldexp(1.0, -kFractionBits), 255 - kBias);
}

double Real48::MinMagnitude() {
  return std::ldexp(1.0, 1 - kBias);
}

double Real48::ToDouble() const {
  const int e = bytes[0];
  if (e == 0) return 0.0;
  uint64_t f = 0;
  for (int i = 5; i >= 1; --i) f = (f << 8) | bytes[i];
  const bool negative = (f >> kFractionBits) & 1;
  f &= kFractionMask;
  const double mantissa = 1.0 + std::ldexp(static_cast<double>(f), -kFractionBits);
  const double magnitude = std::ldexp(mantissa, e - kBias);
  return negative ? -magnitude : magnitude;
}

std::optional<Real48> Real48::FromDouble(double value) {
  if (std::isnan(value) || std::isinf(value)) return std::nullopt;
  Real48 r;
  if (value == 0.0) return r;
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);

  int exp2 = 0;
  // magnitude = m * 2^exp2 with m in [0.5, 1); as 1.x form: (2m) * 2^(exp2 - 1).
  const double m = std::frexp(magnitude, &exp2);
  int e = exp2 - 1 + kBias;
  // 2m in [1, 2): take 1 + 39 fraction bits, round to nearest even.
  const double scaled = std::ldexp(m * 2.0, kFractionBits);       // in [2^39, 2^40), exact
  uint64_t mant = static_cast<uint64_t>(std::nearbyint(scaled));  // ties to even
  if (mant >> (kFractionBits + 1)) {  // rounding carried into the next power of two
    mant >>= 1;
    ++e;
  }

  if (e > 255) return std::nullopt;
  if (e < 1) {
    // Below the smallest real: round to 0.0 or to the smallest magnitude.
    if (magnitude <= MinMagnitude() / 2.0) return r;
    e = 1;
    mant = uint64_t{1} << kFractionBits;
  }

  uint64_t f = mant & kFractionMask;
  if (negative) f |= uint64_t{1} << kFractionBits;
  r.bytes[0] = static_cast<uint8_t>(e);
  for (int i = 1; i <= 5; ++i) {
    r.bytes[i] = static_cast<uint8_t>(f & 0xFF);
    f >>= 8;
  }
  return r;
}

Real48 Real48::FromDoubleClamped(double value) {
  if (std::isnan(value)) return Real48{};
  if (auto r = FromDouble(value)) return *r;
  // Only overflow remains.
  Real48 r;
  r.bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  if (std::signbit(value)) r.bytes[5] |= 0x80;
  return r;
}

Real48 Real48::FromBytes(std::span<const uint8_t> raw) {
  Real48 r;
  if (raw.size() < r.bytes.size()) return r;
  std::memcpy(r.bytes.data(), raw.data(), r.bytes.size());
  return r;
}

void Real48::ToBytes(std::span<uint8_t> out) const {
  if (out.size() < bytes.size()) return;
  std::memcpy(out.data(), bytes.data(), bytes.size());
}

}  // namespace toolkit
