/*
 * Turns a JSON definition into a flat list of closures and runs words through them. Most steps
 * share one path: find byte ranges in the word, let split_ranges decide which pieces survive, and
 * let emit cut them out. ByteLevel and Metaspace also rewrite the text, so they have to recompute
 * `lead` in bytes of the new text. A later step depends on that value, because the "first" scheme
 * of Metaspace prepends only where `lead` is above zero.
 */
#include "tokenizer/pre_tokenizer.h"

#include <algorithm>

#include "tokenizer/byte_level.h"
#include "tokenizer/split_behaviour.h"
#include "tokenizer/text_pattern.h"
#include "tokenizer/unicode_text.h"

namespace kestrune::tokenizer {
namespace {

// The overlap of [begin, end) with the word's first `lead` bytes, counted from `begin`. With a
// lead of 3, the range 1-5 gets 2 and the range 4-6 gets 0.
std::size_t lead_of(const Word& word, std::size_t begin, std::size_t end) {
  return word.lead > begin ? std::min(word.lead, end) - begin : 0;
}

// The ranges must be byte ranges of word.text. Pieces are appended in the order given, after
// whatever earlier words left in `out`.
void emit(const Word& word, const std::vector<ByteRange>& ranges, std::vector<Word>& out) {
  for (const auto& [begin, end] : ranges) out.push_back({word.text.substr(begin, end - begin), lead_of(word, begin, end)});
}

// Runs of word characters and runs of other characters that are not spaces, as `\w+|[^\w\s]+`
// finds them.
std::vector<ByteRange> word_runs(std::string_view text) {
  std::vector<ByteRange> runs;
  // Starting as a space makes the first visible character open a new run, so runs.back() is
  // reached only once a run exists. For "hi, you" the runs are 0-2, 2-3 and 4-7.
  int previous = 0;  // 0 space, 1 word, 2 other
  for (std::size_t at = 0; at < text.size();) {
    auto [c, length] = decode_at(text, at);
    const int kind = is_word_character(c) ? 1 : is_whitespace(c) ? 0 : 2;
    if (kind != 0) {
      if (kind == previous) {
        runs.back().second = at + length;
      } else {
        runs.emplace_back(at, at + length);
      }
    }
    previous = kind;
    at += length;
  }
  return runs;
}

// Each character that satisfies `is_delimiter` is one match.
std::vector<ByteRange> character_matches(std::string_view text, bool (*is_delimiter)(char32_t)) {
  std::vector<ByteRange> matches;
  for (std::size_t at = 0; at < text.size();) {
    auto [c, length] = decode_at(text, at);
    if (is_delimiter(c)) matches.emplace_back(at, at + length);
    at += length;
  }
  return matches;
}

// A missing key and a value that is not a boolean both give the fallback, where definition.value()
// would throw on the wrong kind.
bool flag(const nlohmann::json& definition, const char* key, bool fallback) {
  auto found = definition.find(key);
  return found != definition.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

// The step holds only a function pointer and an enum value, so it does not depend on the JSON it
// was read from.
auto split_on_characters(bool (*is_delimiter)(char32_t), SplitBehaviour behaviour) {
  return [is_delimiter, behaviour](const Word& word, std::vector<Word>& out) {
    emit(word, split_ranges(word.text.size(), character_matches(word.text, is_delimiter), behaviour, false), out);
  };
}

}  // namespace

std::expected<PreTokenizer, std::string> PreTokenizer::from_json(const nlohmann::json& definition) {
  PreTokenizer pre_tokenizer;
  // With no steps, split() hands its text back as a single word.
  if (definition.is_null()) return pre_tokenizer;
  if (auto added = add_steps(definition, pre_tokenizer.steps_); !added) return std::unexpected(added.error());
  return pre_tokenizer;
}

std::expected<void, std::string> PreTokenizer::add_steps(const nlohmann::json& definition, std::vector<Step>& steps) {
  if (!definition.is_object() || !definition.contains("type")) return std::unexpected("pre-tokenizer without a type");
  const auto type = definition["type"].get<std::string>();
  if (type == "Sequence") {
    // Inner steps go onto the same vector, so nested sequences run in reading order as one list. A
    // sequence without this field adds nothing.
    for (const auto& inner : definition.value("pretokenizers", nlohmann::json::array())) {
      if (auto added = add_steps(inner, steps); !added) return added;
    }
  } else if (type == "Split") {
    // A missing pattern is passed on as null, which TextPattern::from_json rejects because it is
    // not an object.
    auto pattern = TextPattern::from_json(definition.value("pattern", nlohmann::json()));
    if (!pattern) return std::unexpected("Split: " + pattern.error());
    auto behaviour = split_behaviour_named(definition.value("behavior", std::string("Isolated")));
    if (!behaviour) return std::unexpected("Split: " + behaviour.error());
    const bool invert = flag(definition, "invert", false);
    steps.push_back([pattern = std::move(*pattern), behaviour = *behaviour, invert](const Word& word,
                                                                                   std::vector<Word>& out) {
      emit(word, split_ranges(word.text.size(), pattern.find_all(word.text), behaviour, invert), out);
    });
  } else if (type == "ByteLevel") {
    const bool prefix_space = flag(definition, "add_prefix_space", true);
    std::optional<OnigRegex> regex;
    if (flag(definition, "use_regex", true)) regex = *OnigRegex::compile(kByteLevelPattern);
    steps.push_back([prefix_space, regex](const Word& word, std::vector<Word>& out) {
      Word spaced = word;
      if (prefix_space && !spaced.text.starts_with(' ')) {
        spaced.text.insert(0, " ");
        // The inserted space belongs to the start of the text only if the word already stood
        // there; a word elsewhere must keep a lead of 0.
        if (spaced.lead > 0) ++spaced.lead;
      }
      std::vector<Word> parts;
      if (regex) {
        emit(spaced, split_ranges(spaced.text.size(), regex->find_all(spaced.text), SplitBehaviour::Isolated, false),
             parts);
      } else {
        parts.push_back(std::move(spaced));
      }
      for (auto& part : parts) {
        // A length counted before the byte-level mapping need not fit the mapped text, so the
        // leading part is mapped by itself and measured.
        const auto lead = part.lead == 0 ? 0 : to_byte_level(std::string_view(part.text).substr(0, part.lead)).size();
        out.push_back({to_byte_level(part.text), lead});
      }
    });
  } else if (type == "Metaspace") {
    const auto replacement = definition.value("replacement", std::string("\xE2\x96\x81"));
    std::string scheme = definition.value("prepend_scheme", std::string());
    // An explicit "prepend_scheme" wins; the older boolean is consulted only without one and can
    // yield just "always" or "never".
    if (scheme.empty()) scheme = flag(definition, "add_prefix_space", true) ? "always" : "never";
    const bool split = flag(definition, "split", true);
    steps.push_back([replacement, scheme, split](const Word& word, std::vector<Word>& out) {
      Word replaced{{}, 0};
      for (std::size_t i = 0; i < word.text.size(); ++i) {
        // Carries the lead over to the new text at the byte where the old one ended. With the
        // default three-byte marker, " ab" with a lead of 1 ends up with a lead of 3.
        if (i == word.lead) replaced.lead = replaced.text.size();
        if (word.text[i] == ' ') {
          replaced.text += replacement;
        } else {
          replaced.text += word.text[i];
        }
      }
      // The loop never reaches an index equal to the text's size, so a lead covering the whole
      // word is set here.
      if (word.lead >= word.text.size()) replaced.lead = replaced.text.size();
      // Looks at the incoming word's lead, so under "first" a word further into the text gets no
      // marker.
      const bool prepend = scheme == "always" || (scheme == "first" && word.lead > 0);
      // A word that began with a space already starts with the marker and does not get a second
      // one.
      if (prepend && !replaced.text.starts_with(replacement)) {
        replaced.text.insert(0, replacement);
        if (replaced.lead > 0) replaced.lead += replacement.size();
      }
      if (!split) {
        // Empty words are dropped here too, matching what split_ranges does on the splitting path.
        if (!replaced.text.empty()) out.push_back(std::move(replaced));
        return;
      }
      // Each marker opens the word after it: with the default marker, "a b" with one prepended
      // becomes two words of four bytes, 0-4 and 4-8.
      const TextPattern marker{replacement, std::nullopt};
      emit(replaced,
           split_ranges(replaced.text.size(), marker.find_all(replaced.text), SplitBehaviour::MergedWithNext, false),
           out);
    });
  } else if (type == "Digits") {
    const bool individual = flag(definition, "individual_digits", false);
    // "a12" becomes "a", "1", "2" when digits are individual, and "a", "12" otherwise.
    steps.push_back(split_on_characters(is_numeric, individual ? SplitBehaviour::Isolated : SplitBehaviour::Contiguous));
  } else if (type == "WhitespaceSplit") {
    steps.push_back(split_on_characters(is_whitespace, SplitBehaviour::Removed));
  } else if (type == "Whitespace") {
    steps.push_back([](const Word& word, std::vector<Word>& out) {
      // The runs are the words to keep, so `invert` makes the gaps between them the matches that
      // Removed drops.
      emit(word, split_ranges(word.text.size(), word_runs(word.text), SplitBehaviour::Removed, true), out);
    });
  } else if (type == "Punctuation") {
    auto behaviour = split_behaviour_named(definition.value("behavior", std::string("Isolated")));
    if (!behaviour) return std::unexpected("Punctuation: " + behaviour.error());
    steps.push_back(split_on_characters(is_punctuation, *behaviour));
  } else if (type == "BertPreTokenizer") {
    // Two steps in place of one: "a, b" is first cut into "a," and "b", then the comma is set
    // apart, giving "a", ",", "b".
    steps.push_back(split_on_characters(is_whitespace, SplitBehaviour::Removed));
    steps.push_back(split_on_characters(is_punctuation, SplitBehaviour::Isolated));
  } else {
    return std::unexpected("unsupported pre-tokenizer type " + type);
  }
  return {};
}

std::vector<Word> PreTokenizer::split(Word text) const {
  std::vector<Word> words;
  words.push_back(std::move(text));
  for (const auto& step : steps_) {
    // Every step builds a fresh list from the whole previous one, which keeps text order. A word
    // for which a step emits nothing disappears.
    std::vector<Word> next;
    next.reserve(words.size());
    for (const auto& word : words) step(word, next);
    words = std::move(next);
  }
  return words;
}

}  // namespace kestrune::tokenizer
