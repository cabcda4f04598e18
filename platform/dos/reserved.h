// The bytes of a file that the file services lock for their own purposes, all in one place. They
// lie far above any range a DOS program can lock (a 32-bit offset and length end below 2^33), so
// they never meet a region lock, and apart from each other, so no two purposes ever meet.
#pragma once

#include <sys/types.h>

namespace platform::dos::detail {

constexpr off_t kReservedBase = off_t{1} << 40;
// The six sharing sentinels of an open handle (share.cpp).
constexpr off_t kSentinelBase = kReservedBase;
constexpr off_t kSentinelCount = 6;
// Held for the moment an open checks its sentinels.
constexpr off_t kShareGate = kReservedBase + 16;
// The writer's turn (WriterTurn).
constexpr off_t kWriterTurnByte = kReservedBase + 64;
// Held by a writer on its temporary file of a whole-file write for as long as it lives, so that
// a later run tells a temporary file of a killed writer from one still being written.
constexpr off_t kTemporaryKept = kReservedBase + 80;

}  // namespace platform::dos::detail
