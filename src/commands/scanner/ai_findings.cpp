// The model's reply turned into findings; what the model wrote is taken as it comes.
#include "base/http_reason.h"
#include "base/logger.h"
#include "base/utf8.h"
#include "commands/scanner/ai_scan.h"
#include "records/records.h"

namespace kestrune::commands::scanner {
namespace {

// The first `count` characters of UTF-8 text (fewer when it is shorter).
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) ++end;
  }
  return std::string(text.substr(0, end));
}

}  // namespace

std::vector<ScanFinding> parse_ai_findings(std::string_view reply) {
  const std::string_view text = base::trim_whitespace(reply);
  const auto open = text.find('[');
  const auto close = text.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || open >= close) return {};
  const std::string_view slice = text.substr(open, close - open + 1);
  auto raw = records::from_text<std::vector<RawFinding>>(slice);
  if (!raw) {
    base::logger_for("kestrune_lib::commands::scanner")->warn("Failed to parse AI findings JSON: {}", raw.error());
    // The log keeps the decoder's words; the finding says only that the answer was not understood.
    return {ScanFinding{"", 0, std::nullopt, "info", "parse_error",
                        "Failed to parse AI response: " + base::answer_not_understood(slice), first_chars(slice, 200)}};
  }
  std::vector<ScanFinding> findings;
  findings.reserve(raw->size());
  for (auto& item : *raw) {
    findings.push_back(ScanFinding{std::move(item.file), item.line, std::nullopt, std::move(item.severity),
                                   std::move(item.category), std::move(item.message), std::nullopt});
  }
  return findings;
}

}  // namespace kestrune::commands::scanner
