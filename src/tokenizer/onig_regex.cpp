#include "tokenizer/onig_regex.h"

#include <oniguruma.h>

#include <mutex>

namespace kestrune::tokenizer {
namespace {

void initialise_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
  });
}

std::size_t utf8_length_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, text.size() - at);
}

}  // namespace

void OnigRegex::Deleter::operator()(void* regex) const { onig_free(static_cast<regex_t*>(regex)); }

std::expected<OnigRegex, std::string> OnigRegex::compile(std::string_view pattern) {
  initialise_once();
  regex_t* regex = nullptr;
  OnigErrorInfo info{};
  const auto* begin = reinterpret_cast<const OnigUChar*>(pattern.data());
  const int status = onig_new(&regex, begin, begin + pattern.size(), ONIG_OPTION_NONE, ONIG_ENCODING_UTF8,
                              ONIG_SYNTAX_RUBY, &info);
  if (status != ONIG_NORMAL) {
    OnigUChar message[ONIG_MAX_ERROR_MESSAGE_LEN];
    onig_error_code_to_str(message, status, &info);
    return std::unexpected(reinterpret_cast<const char*>(message));
  }
  OnigRegex compiled;
  compiled.regex_ = std::shared_ptr<void>(regex, Deleter{});
  return compiled;
}

std::vector<std::pair<std::size_t, std::size_t>> OnigRegex::find_all(std::string_view text) const {
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  auto* regex = static_cast<regex_t*>(regex_.get());
  const auto* start = reinterpret_cast<const OnigUChar*>(text.data());
  const auto* end = start + text.size();
  std::unique_ptr<OnigRegion, void (*)(OnigRegion*)> region(onig_region_new(),
                                                            [](OnigRegion* r) { onig_region_free(r, 1); });
  std::size_t at = 0;
  while (at <= text.size()) {
    const int found = onig_search(regex, start, end, start + at, end, region.get(), ONIG_OPTION_NONE);
    if (found < 0) break;
    const auto match_begin = static_cast<std::size_t>(region->beg[0]);
    const auto match_end = static_cast<std::size_t>(region->end[0]);
    matches.emplace_back(match_begin, match_end);
    if (match_end > match_begin) {
      at = match_end;
    } else if (match_end < text.size()) {
      at = match_end + utf8_length_at(text, match_end);
    } else {
      break;
    }
  }
  return matches;
}

}  // namespace kestrune::tokenizer
