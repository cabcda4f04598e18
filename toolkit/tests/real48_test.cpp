/*
 * Checks conversion between double and a six-byte real: exponent first, then the fraction from its
 * lowest byte up, with the sign in the top bit of the last byte. The exponent is biased by 129 and
 * the leading 1 of the fraction is not stored, so 1.0 is 0x81 followed by zeros. FromDouble rounds
 * to 39 fraction bits and gives no value when the result does not fit, whereas FromDoubleClamped
 * always gives something to store.
 */
#include "toolkit/real48.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using toolkit::Real48;
using Bytes = std::array<uint8_t, 6>;

struct Known {
  double value;
  Bytes bytes;
  bool exact = true;  // the stored form holds the value without rounding
};

// Values whose stored form is known bit for bit.
const Known kKnown[] = {
    {1.0, {0x81, 0, 0, 0, 0, 0}},
    {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
    {2.0, {0x82, 0, 0, 0, 0, 0}},
    {0.5, {0x80, 0, 0, 0, 0, 0}},
    {1.5, {0x81, 0, 0, 0, 0, 0x40}},
    {3.0, {0x82, 0, 0, 0, 0, 0x40}},
    {10.0, {0x84, 0, 0, 0, 0, 0x20}},
    {-86400.0, {0x91, 0, 0, 0, 0xC0, 0xA8}},
    {0.1, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}, false},
    {1.0 + std::ldexp(1.0, -39), {0x81, 1, 0, 0, 0, 0}},
    {std::ldexp(1.0, -128), {0x01, 0, 0, 0, 0, 0}},
    {std::ldexp(2.0 - std::ldexp(1.0, -39), 126), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
};

TEST(Real48, KnownValuesBothWays) {
  for (const auto& k : kKnown) {
    SCOPED_TRACE(k.value);
    auto r = Real48::FromDouble(k.value);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->bytes, k.bytes);
    // Rounding to 39 bits costs at most 2^-40 of the value, about 9e-13, well within the tolerance
    // of 1e-11.
    if (k.exact)
      EXPECT_EQ(Real48{k.bytes}.ToDouble(), k.value);
    else
      EXPECT_NEAR(Real48{k.bytes}.ToDouble(), k.value, std::fabs(k.value) * 1e-11);
  }
}

TEST(Real48, ZeroExponentIsZeroWhateverTheOtherBytes) {
  const Bytes forms[] = {
      {0, 0, 0, 0, 0, 0}, {0, 0xFF, 0x12, 0x34, 0x56, 0xFF}, {0, 0, 0, 0, 0, 0x80}};
  for (const auto& b : forms) {
    Real48 r{b};
    EXPECT_TRUE(r.IsZero());
    EXPECT_EQ(r.ToDouble(), 0.0);
  }
  EXPECT_EQ(Real48::FromDouble(0.0)->bytes, Bytes{});
  // A stored zero has no sign; negative zero becomes six zero bytes as well.
  EXPECT_EQ(Real48::FromDouble(-0.0)->bytes, Bytes{});
}

TEST(Real48, RoundsFractionToNearestEven) {
  // The distance between neighbouring stored values from 1 up to 2.
  const double ulp = std::ldexp(1.0, -39);
  struct Case {
    double in;
    double out;
  };
  const Case cases[] = {
      {1.0 + ulp / 4, 1.0},                  // below half: down
      {1.0 + ulp * 3 / 4, 1.0 + ulp},        // above half: up
      {1.0 + ulp / 2, 1.0},                  // tie to even (down)
      {1.0 + ulp * 3 / 2, 1.0 + 2 * ulp},    // tie to even (up)
      {2.0 - ulp / 4, 2.0},                  // carries into the exponent
      {-(1.0 + ulp * 3 / 4), -(1.0 + ulp)},  // same for negatives
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = Real48::FromDouble(c.in);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->ToDouble(), c.out);
  }
  // Rounding up overflows the fraction, so it becomes 0 and the exponent rises from 0x81 to 0x82.
  EXPECT_EQ(Real48::FromDouble(2.0 - ulp / 4)->bytes, (Bytes{0x82, 0, 0, 0, 0, 0}));
}

TEST(Real48, RoundTripsEveryStoredForm) {
  // A spread of exponents and fraction patterns, both signs.
  for (int e = 1; e <= 255; e += 7) {
    // Exponent 0 is left out because many byte forms mean zero and only one comes back. The others
    // survive because a double has more fraction bits than the stored form.
    for (uint8_t pattern : {0x00, 0x01, 0x55, 0xAA, 0xFF}) {
      for (uint8_t sign : {0x00, 0x80}) {
        Real48 r{{static_cast<uint8_t>(e), pattern, static_cast<uint8_t>(~pattern), pattern, 0x3C,
                  static_cast<uint8_t>((pattern & 0x7F) | sign)}};
        auto back = Real48::FromDouble(r.ToDouble());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->bytes, r.bytes);
      }
    }
  }
}

TEST(Real48, ValuesThatDoNotFitGiveNoValue) {
  // The top exponent 255 stands for 2^126, so 2^127 does not fit. Half a step above the maximum is
  // a tie; the maximum's last bit is odd, so it rounds up to 2^127 and is refused.
  const double bad[] = {
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::ldexp(1.0, 127),
      -std::ldexp(1.0, 127),
      Real48::MaxMagnitude() + std::ldexp(1.0, 126 - 39) / 2,  // rounds past the top
      1e300};
  for (double v : bad) {
    SCOPED_TRACE(v);
    EXPECT_FALSE(Real48::FromDouble(v).has_value());
  }
}

TEST(Real48, TinyMagnitudesRoundToZeroOrTheSmallest) {
  // The smallest magnitude is 2^-128, exponent byte 1. Below it the choice is between zero and
  // this value, and anything over half rounds up.
  const double min = Real48::MinMagnitude();
  EXPECT_EQ(Real48::FromDouble(min / 4)->ToDouble(), 0.0);
  EXPECT_EQ(Real48::FromDouble(min / 2)->ToDouble(), 0.0);  // tie goes to zero
  EXPECT_EQ(Real48::FromDouble(min * 0.75)->ToDouble(), min);
  EXPECT_EQ(Real48::FromDouble(-min * 0.75)->ToDouble(), -min);
  EXPECT_EQ(Real48::FromDouble(std::numeric_limits<double>::denorm_min())->bytes, Bytes{});
}

TEST(Real48, ClampedConversionAlwaysStoresSomething) {
  EXPECT_EQ(Real48::FromDoubleClamped(1e300).ToDouble(), Real48::MaxMagnitude());
  EXPECT_EQ(Real48::FromDoubleClamped(-std::numeric_limits<double>::infinity()).ToDouble(),
            -Real48::MaxMagnitude());
  // NaN has no nearest value to clamp to and is stored as zero.
  EXPECT_TRUE(Real48::FromDoubleClamped(std::numeric_limits<double>::quiet_NaN()).IsZero());
  EXPECT_EQ(Real48::FromDoubleClamped(2.5).ToDouble(), 2.5);
}

TEST(Real48, BytesInAndOut) {
  // The input may be longer than needed; the two 0xEE bytes must be ignored.
  const uint8_t raw[8] = {0x81, 0, 0, 0, 0, 0x40, 0xEE, 0xEE};
  Real48 r = Real48::FromBytes(raw);
  EXPECT_EQ(r.ToDouble(), 1.5);
  uint8_t out[7] = {0, 0, 0, 0, 0, 0, 0x99};
  r.ToBytes(out);
  EXPECT_EQ(out[0], 0x81);
  EXPECT_EQ(out[5], 0x40);
  EXPECT_EQ(out[6], 0x99);  // nothing written past the six bytes
  // Too short: nothing read, nothing written.
  EXPECT_TRUE(Real48::FromBytes(std::span<const uint8_t>(raw, 5)).IsZero());
  uint8_t small[3] = {7, 7, 7};
  r.ToBytes(small);
  EXPECT_EQ(small[0], 7);
}

}  // namespace
