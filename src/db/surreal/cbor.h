#pragma once
// CBOR with SurrealDB's tags: 6 NONE, 7 table, 8 record id, 9/37 UUID, 10 decimal, 0/12
// date-time, 13/14 duration, 49-51 range, 55 file, 56 set, 88-94 geometry.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "db/surreal/value.h"

namespace kestrune::db::surreal::cbor {

inline constexpr std::uint64_t kTagDatetimeText = 0;
inline constexpr std::uint64_t kTagNone = 6;
inline constexpr std::uint64_t kTagTable = 7;
inline constexpr std::uint64_t kTagRecordId = 8;
inline constexpr std::uint64_t kTagUuidText = 9;
inline constexpr std::uint64_t kTagDecimal = 10;
inline constexpr std::uint64_t kTagDatetime = 12;
inline constexpr std::uint64_t kTagDurationText = 13;
inline constexpr std::uint64_t kTagDuration = 14;
inline constexpr std::uint64_t kTagUuid = 37;
inline constexpr std::uint64_t kTagRange = 49;
inline constexpr std::uint64_t kTagBoundIncluded = 50;
inline constexpr std::uint64_t kTagBoundExcluded = 51;
inline constexpr std::uint64_t kTagFile = 55;
inline constexpr std::uint64_t kTagSet = 56;
inline constexpr std::uint64_t kTagGeometryFirst = 88;
inline constexpr std::uint64_t kTagGeometryLast = 94;

// Appends the encoding of `value` to `out`.
void encode_to(std::vector<std::uint8_t>& out, const Value& value);
std::vector<std::uint8_t> encode(const Value& value);

// Decodes exactly one data item filling all of `bytes`. Malformed or truncated input, nesting
// deeper than 512 levels and trailing bytes are errors.
std::expected<Value, std::string> decode(std::span<const std::uint8_t> bytes);

}  // namespace kestrune::db::surreal::cbor
