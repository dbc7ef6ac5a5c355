#pragma once
// The two answers of the maker's secure-note service that the key import reads: a legacy note
// with its text in the clear, and a consumed note whose ciphertext the import decrypts.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"

namespace kestrune::commands::secure_notes {

struct LegacyResponse {
  std::string content;
  std::optional<std::string> title;
  std::uint32_t view_count = 0;
  std::uint32_t max_views = 0;
  bool destroyed = false;
};

inline auto describe(records::For<LegacyResponse> r) {
  return r.record("LegacyResponse", r.required("content", &LegacyResponse::content),
                  r.optional("title", &LegacyResponse::title),
                  r.defaulted("view_count", &LegacyResponse::view_count).alias("viewCount"),
                  r.defaulted("max_views", &LegacyResponse::max_views).alias("maxViews"),
                  r.defaulted("destroyed", &LegacyResponse::destroyed));
}

struct ConsumeResponse {
  std::string encrypted;
  std::string iv;
  std::uint32_t views_remaining = 0;
  bool destroyed = false;
};

inline auto describe(records::For<ConsumeResponse> r) {
  return r.record("ConsumeResponse", r.required("encrypted", &ConsumeResponse::encrypted),
                  r.required("iv", &ConsumeResponse::iv),
                  r.defaulted("views_remaining", &ConsumeResponse::views_remaining),
                  r.defaulted("destroyed", &ConsumeResponse::destroyed));
}

// The body of a 200 answer; the error is the decoder's text.
std::expected<LegacyResponse, std::string> decode_legacy_response(std::string_view body);
std::expected<ConsumeResponse, std::string> decode_consume_response(std::string_view body);

}  // namespace kestrune::commands::secure_notes
