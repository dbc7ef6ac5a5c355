/*
 * Builds a tokenizer from JSON text and turns text into token ids. Encoding cuts out added tokens
 * twice, on the raw text and again on each normalized piece, and sends what remains through the
 * pre-tokenizer and the model. The number of bytes that stem from the text's first character
 * travels along, so that the pre-tokenizer can tell the start of the text from later pieces. Ids
 * are appended in text order, and the first error ends the call without a partial result.
 */
#include "tokenizer/tokenizer.h"

#include <algorithm>
#include <unordered_map>

#include "tokenizer/bpe_model.h"
#include "tokenizer/unicode_text.h"
#include "tokenizer/unigram_model.h"

namespace kestrune::tokenizer {

// Words recur: one encoding per distinct short word within a call.
class WordCache {
 public:
  // In bytes. Longer words are encoded straight into the output, which bounds the size of the keys
  // held.
  static constexpr std::size_t kLongestCached = 256;
  std::unordered_map<std::string, std::vector<std::uint32_t>> words;
};

std::expected<Tokenizer, std::string> Tokenizer::from_json_text(std::string_view text) {
  // With exceptions turned off, a syntax error comes back as a discarded value instead of being
  // thrown.
  auto definition = nlohmann::json::parse(text, nullptr, false);
  if (definition.is_discarded() || !definition.is_object()) return std::unexpected("not a JSON object");
  // The section readers take fields by their expected kinds; a field of another kind in a bad
  // file is that file's error, not the program's end.
  try {
    return from_definition(definition);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string("a field has the wrong kind: ") + error.what());
  }
}

std::expected<Tokenizer, std::string> Tokenizer::from_definition(const nlohmann::json& definition) {
  Tokenizer tokenizer;
  // An absent section reads as null, which means no normalization; the pre-tokenizer below is
  // treated likewise.
  auto normalizer = Normalizer::from_json(definition.value("normalizer", nlohmann::json()));
  if (!normalizer) return std::unexpected(normalizer.error());
  tokenizer.normalizer_ = std::move(*normalizer);
  auto pre_tokenizer = PreTokenizer::from_json(definition.value("pre_tokenizer", nlohmann::json()));
  if (!pre_tokenizer) return std::unexpected(pre_tokenizer.error());
  tokenizer.pre_tokenizer_ = std::move(*pre_tokenizer);

  const auto model = definition.value("model", nlohmann::json());
  if (!model.is_object()) return std::unexpected("no model");
  auto type = model.value("type", std::string());
  // A model without a type is recognized by its fields, with "merges" checked before "unk_id".
  // Having neither leaves the type empty and ends in the error below.
  if (type.empty()) type = model.contains("merges") ? "BPE" : model.contains("unk_id") ? "Unigram" : "";
  if (type == "BPE") {
    auto bpe = BpeModel::from_json(model);
    if (!bpe) return std::unexpected(bpe.error());
    // A tokenizer is returned only after one of the two branches has set the model, which is why
    // encoding and vocab_size() use it without a null check.
    tokenizer.model_ = std::move(*bpe);
  } else if (type == "Unigram") {
    auto unigram = UnigramModel::from_json(model);
    if (!unigram) return std::unexpected(unigram.error());
    tokenizer.model_ = std::move(*unigram);
  } else {
    return std::unexpected("unsupported model type " + (type.empty() ? std::string("(none)") : type));
  }
  // Ids and normalized contents of the added tokens come from the model and the normalizer.
  auto added = AddedTokens::from_json(definition.value("added_tokens", nlohmann::json()), *tokenizer.model_,
                                      tokenizer.normalizer_);
  if (!added) return std::unexpected(added.error());
  tokenizer.added_ = std::move(*added);
  return tokenizer;
}

std::expected<void, std::string> Tokenizer::encode_run(std::string_view run, std::size_t lead,
                                                       std::vector<std::uint32_t>& ids, WordCache& cache) const {
  for (auto& word : pre_tokenizer_.split({std::string(run), lead})) {
    if (word.text.size() > WordCache::kLongestCached) {
      if (auto encoded = model_->encode_word(word.text, ids); !encoded) return encoded;
      continue;
    }
    auto cached = cache.words.find(word.text);
    if (cached == cache.words.end()) {
      // The word is encoded into its own vector so the cache holds just this word's ids, and
      // nothing is stored if the model fails.
      std::vector<std::uint32_t> word_ids;
      if (auto encoded = model_->encode_word(word.text, word_ids); !encoded) return encoded;
      // The text is moved into the key only now that the model has read it; the iterator from
      // emplace then serves the insertion below just as a hit would.
      cached = cache.words.emplace(std::move(word.text), std::move(word_ids)).first;
    }
    ids.insert(ids.end(), cached->second.begin(), cached->second.end());
  }
  return {};
}

std::expected<std::vector<std::uint32_t>, std::string> Tokenizer::encode(std::string_view text) const {
  std::vector<std::uint32_t> ids;
  // Living only for this call, the cache needs no lock and gives the const method no state shared
  // between calls.
  WordCache cache;
  // Tokens matched on the raw text first, then those matched after normalization.
  for (const auto& part : added_.raw.split(text)) {
    if (part.token) {
      ids.push_back(*part.token);
      continue;
    }
    // Empty parts are skipped before decode_at looks at the first character, so there is a byte
    // for it to read.
    if (part.begin >= part.end) continue;
    const auto raw = text.substr(part.begin, part.end - part.begin);
    // Only the text's first character stands at its start.
    std::size_t lead = part.begin == 0 ? decode_at(raw, 0).second : 0;
    // `lead` is passed by reference: it goes in as a length in `raw` and comes out as one in
    // `normalized`, the text that the inner ranges refer to.
    const auto normalized = normalizer_.apply(raw, lead);
    for (const auto& inner : added_.normalized.split(normalized)) {
      if (inner.token) {
        ids.push_back(*inner.token);
      } else if (inner.begin < inner.end) {
        const auto run = std::string_view(normalized).substr(inner.begin, inner.end - inner.begin);
        // The share of the lead that falls in this run. With a lead of 3, the run 0-5 gets 3, the
        // run 2-6 gets 1 and a run from 3 on gets 0.
        const auto run_lead = lead > inner.begin ? std::min(lead, inner.end) - inner.begin : 0;
        if (auto encoded = encode_run(run, run_lead, ids, cache); !encoded) {
          return std::unexpected(encoded.error());
        }
      }
    }
  }
  return ids;
}

}  // namespace kestrune::tokenizer
