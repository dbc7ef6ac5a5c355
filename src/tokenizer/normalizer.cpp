/*
 * Turns a normalizer definition into a flat list of text steps and runs them in order.
 * Normalizer::add_steps makes one function per definition and unfolds sequences recursively; apply
 * feeds each step the output of the one before. Beside the text travels `lead`, a byte offset into
 * it, which each step moves to the matching place in its own output. A new step must therefore
 * update `lead` along with the text, or the steps after it work from a wrong offset.
 */
#include "tokenizer/normalizer.h"

#include <algorithm>

#include "tokenizer/text_pattern.h"
#include "tokenizer/unicode_text.h"

namespace kestrune::tokenizer {
namespace {

// Each code point kept, dropped or replaced by what `keep_or_map` appends; `lead` follows.
std::string map_code_points(std::string_view text, std::size_t& lead, auto&& keep_or_map) {
  std::string out;
  out.reserve(text.size());
  std::size_t new_lead = std::string::npos;
  for (std::size_t at = 0; at < text.size();) {
    // Taken before the character is written, so whatever replaces the character at `lead` comes
    // after the new offset. For "e", a two-byte accent and "a" with lead 3, dropping the accent
    // gives "ea" and lead 1.
    if (at >= lead && new_lead == std::string::npos) new_lead = out.size();
    auto [c, length] = decode_at(text, at);
    keep_or_map(out, c, text.substr(at, length));
    at += length;
  }
  lead = new_lead == std::string::npos ? out.size() : new_lead;
  return out;
}

std::string strip_marks(std::string_view text, std::size_t& lead, bool (*is_stripped)(char32_t)) {
  return map_code_points(text, lead, [is_stripped](std::string& out, char32_t c, std::string_view bytes) {
    if (!is_stripped(c)) out += bytes;
  });
}

std::string lower(std::string_view text, std::size_t& lead) {
  // Lowercasing can change a character's byte length, as from the three-byte Kelvin sign to "k",
  // so the offset is found by lowercasing the part before it as well.
  std::string out = to_lower(text);
  if (lead >= text.size()) {
    lead = out.size();
  } else if (lead > 0) {
    lead = to_lower(text.substr(0, lead)).size();
  }
  return out;
}

std::string normalize(std::string_view text, NormalForm form, std::size_t& lead) {
  std::string out = normalize_form(text, form);
  // Unchanged text keeps its offset and spares the second normalization below.
  if (out.size() == text.size() && out == text) return out;
  if (lead >= text.size()) {
    lead = out.size();
  } else if (lead > 0) {
    // Cut off from what follows, the front part may compose differently than within the whole
    // text, so its length is capped at that of the output.
    lead = std::min(out.size(), normalize_form(text.substr(0, lead), form).size());
  }
  return out;
}

std::string strip(std::string_view text, bool left, bool right, std::size_t& lead) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  if (left) {
    while (begin < end) {
      auto [c, length] = decode_at(text, begin);
      if (!is_whitespace(c)) break;
      begin += length;
    }
  }
  // Runs after the left side and stops at `begin`, so text that is all white space ends up empty
  // instead of having its ends cross.
  if (right) {
    while (end > begin) {
      std::size_t start = end - 1;
      while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
      if (!is_whitespace(decode_at(text, start).first)) break;
      end = start;
    }
  }
  // For "  ab " the kept range is [2,4): lead 3 becomes 1, lead 5 becomes 2, the end of the
  // output, and lead 1 becomes 0.
  lead = lead > begin ? std::min(lead, end) - begin : 0;
  return std::string(text.substr(begin, end - begin));
}

// A replacement stands where the last character it replaces stood.
std::string replace(std::string_view text, const TextPattern& pattern, const std::string& content,
                    std::size_t& lead) {
  std::string out;
  std::size_t previous = 0;
  std::size_t new_lead = 0;
  // An offset of 0 stays 0, whatever is inserted at the front.
  bool lead_done = lead == 0;
  // Copies the text between matches and settles `lead` if it falls there. It must read out.size()
  // before appending, and it needs the matches in ascending order without overlap, or end -
  // previous would wrap.
  const auto copy_plain = [&](std::size_t end) {
    if (!lead_done) {
      if (lead < end) {
        new_lead = out.size() + (lead > previous ? lead - previous : 0);
        lead_done = true;
      }
    }
    out += text.substr(previous, end - previous);
  };
  for (auto [begin, end] : pattern.find_all(text)) {
    copy_plain(begin);
    // `lead` lies inside the match, so it moves to the start of the replacement. Replacing two
    // spaces by "_" in "a  b" turns lead 2 into 1, while lead 3, at the "b", becomes 2.
    if (!lead_done && end > lead) {
      new_lead = out.size();
      lead_done = true;
    }
    out += content;
    previous = end;
  }
  copy_plain(text.size());
  // An offset at or past the end of the text was never settled and becomes the end of the output.
  lead = lead_done ? new_lead : out.size();
  return out;
}

// A null or a value of another type counts as absent and gives the fallback.
bool flag(const nlohmann::json& definition, const char* key, bool fallback) {
  auto found = definition.find(key);
  return found != definition.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

std::string bert_clean_and_pad(std::string_view text, bool clean_text, bool chinese_chars, std::size_t& lead) {
  return map_code_points(text, lead, [&](std::string& out, char32_t c, std::string_view bytes) {
    if (clean_text) {
      // Comes before the white space test, so a character that both tests accept is dropped and
      // not turned into a space.
      if (c == 0 || c == 0xFFFD || is_control(c)) return;
      if (is_whitespace(c)) {
        out += ' ';
        return;
      }
    }
    // Each such character gets its own pair of spaces, so two in a row have two spaces between
    // them.
    if (chinese_chars && is_chinese_char(c)) {
      out += ' ';
      out += bytes;
      out += ' ';
      return;
    }
    out += bytes;
  });
}

}  // namespace

// A null definition gives a normalizer without steps, whose apply returns the text unchanged.
std::expected<Normalizer, std::string> Normalizer::from_json(const nlohmann::json& definition) {
  Normalizer normalizer;
  if (definition.is_null()) return normalizer;
  if (auto added = add_steps(definition, normalizer.steps_); !added) return std::unexpected(added.error());
  return normalizer;
}

// Steps are appended in the order they must run. They capture their settings by value because they
// outlive the JSON definition.
std::expected<void, std::string> Normalizer::add_steps(const nlohmann::json& definition, std::vector<Step>& steps) {
  if (!definition.is_object() || !definition.contains("type")) return std::unexpected("normalizer without a type");
  const auto type = definition["type"].get<std::string>();
  if (type == "Sequence") {
    for (const auto& inner : definition.value("normalizers", nlohmann::json::array())) {
      if (auto added = add_steps(inner, steps); !added) return added;
    }
  } else if (type == "NFC" || type == "NFD" || type == "NFKC" || type == "NFKD") {
    const auto form = type == "NFC" ? NormalForm::NFC : type == "NFD" ? NormalForm::NFD
                    : type == "NFKC" ? NormalForm::NFKC : NormalForm::NFKD;
    steps.push_back([form](std::string_view text, std::size_t& lead) { return normalize(text, form, lead); });
  } else if (type == "Lowercase") {
    steps.push_back([](std::string_view text, std::size_t& lead) { return lower(text, lead); });
  } else if (type == "StripAccents") {
    // Does not decompose first: a precomposed "é" holds no separate mark and is kept unless an NFD
    // or NFKD step ran before.
    steps.push_back([](std::string_view text, std::size_t& lead) { return strip_marks(text, lead, is_combining_mark); });
  } else if (type == "Strip") {
    const bool left = flag(definition, "strip_left", true);
    const bool right = flag(definition, "strip_right", true);
    steps.push_back([left, right](std::string_view text, std::size_t& lead) { return strip(text, left, right, lead); });
  } else if (type == "Prepend") {
    auto prefix = definition.value("prepend", std::string());
    steps.push_back([prefix](std::string_view text, std::size_t& lead) {
      // Empty text gets no prefix, so empty input does not turn into a token of its own.
      if (text.empty()) return std::string();
      if (lead > 0) lead += prefix.size();  // the prefix stands where the first character stood
      return prefix + std::string(text);
    });
  } else if (type == "Replace") {
    // The pattern is built once, at load time, so a bad one fails here and not while text is being
    // processed.
    auto pattern = TextPattern::from_json(definition.value("pattern", nlohmann::json()));
    if (!pattern) return std::unexpected("Replace: " + pattern.error());
    auto content = definition.value("content", std::string());
    steps.push_back([pattern = std::move(*pattern), content](std::string_view text, std::size_t& lead) {
      return replace(text, pattern, content, lead);
    });
  } else if (type == "BertNormalizer") {
    const bool clean_text = flag(definition, "clean_text", true);
    const bool chinese_chars = flag(definition, "handle_chinese_chars", true);
    const bool lowercase = flag(definition, "lowercase", true);
    // Without a boolean of its own, accent stripping follows `lowercase`, so a cased definition
    // keeps its accents by default.
    const bool accents = flag(definition, "strip_accents", lowercase);
    steps.push_back([=](std::string_view text, std::size_t& lead) {
      auto out = bert_clean_and_pad(text, clean_text, chinese_chars, lead);
      // Bert strips only the non-spacing marks.
      if (accents) out = strip_marks(normalize(out, NormalForm::NFD, lead), lead, is_nonspacing_mark);
      // Works on text that is still decomposed if accents were stripped, as nothing here composes
      // it again.
      if (lowercase) out = lower(out, lead);
      return out;
    });
  } else {
    // Refused rather than skipped, because leaving a step out would silently change the text the
    // tokens are made from.
    return std::unexpected("unsupported normalizer type " + type);
  }
  return {};
}

// For callers that track no offset; the local `lead` starts at 0 and is discarded.
std::string Normalizer::apply(std::string_view text) const {
  std::size_t lead = 0;
  return apply(text, lead);
}

std::string Normalizer::apply(std::string_view text, std::size_t& lead) const {
  std::string current(text);
  // Each step reads a view of `current` and returns a new string, so the view stays valid until
  // the assignment.
  for (const auto& step : steps_) current = step(current, lead);
  return current;
}

}  // namespace kestrune::tokenizer
