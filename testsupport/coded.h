// For tests that check a file service's value and its DOS code in one line: the value of a
// Result (or for a Status whether it succeeded), its code left in *code.
#pragma once

#include <cstdint>

#include "platform/dos/dosfs.h"

namespace testsupport {

template <typename T>
T Coded(platform::dos::Result<T> result, uint16_t* code) {
  *code = result.code;
  return std::move(result.value);
}

inline bool Coded(const platform::dos::Status& status, uint16_t* code) {
  *code = status.code;
  return status.ok();
}

}  // namespace testsupport
