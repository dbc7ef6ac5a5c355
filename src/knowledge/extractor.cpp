#include "knowledge/extractor.h"

#include <array>
#include <random>

#include <nlohmann/json.hpp>

#include "base/http_reason.h"
#include "base/logger.h"
#include "base/utf8.h"
#include "knowledge/conversations.h"
#include "knowledge/facts.h"
#include "knowledge/json_poster.h"
#include "knowledge/timestamps.h"
#include "knowledge/unicode_text.h"
#include "net/error_message.h"
#include "records/records.h"

namespace kestrune::knowledge {

const std::string_view kExtractionSystemPrompt =
    "You are a knowledge extraction engine. Your job is to extract durable, reusable knowledge from a "
    "conversation between a human and an AI coding assistant.\n"
    "\n"
    "Extract the following categories:\n"
    "\n"
    "1. DECISIONS \u2014 Architectural or design decisions with rationale.\n"
    "2. FACTS \u2014 Concrete, verifiable statements about the project.\n"
    "3. PREFERENCES \u2014 User workflow preferences and patterns.\n"
    "4. PATTERNS \u2014 Recurring code patterns or conventions discovered.\n"
    "5. SKILLS \u2014 Technical knowledge learned during this conversation that would be useful in future "
    "conversations.\n"
    "\n"
    "Rules:\n"
    "- Extract ONLY durable knowledge (useful beyond this session)\n"
    "- Skip transient debugging steps, typo fixes, or one-time operations\n"
    "- Each fact must be self-contained (understandable without the full conversation)\n"
    "- If a new fact contradicts an existing fact in EXISTING FACTS, include a \"supersedes\" field with the old "
    "fact's ID\n"
    "- Return a JSON object with a single \"facts\" array\n"
    "- Each fact: { \"category\": \"decision|fact|preference|pattern|skill\", \"content\": \"...\", \"tags\": "
    "[\"...\"], \"confidence\": 0.0-1.0, \"supersedes\": null | \"fact_id\" }\n"
    "- Return ONLY valid JSON, no markdown fences, no explanation\n"
    "- If there is nothing worth extracting, return: { \"facts\": [] }";

namespace {

constexpr std::size_t kToolResultBytes = 500;
constexpr std::int64_t kExistingFactsShown = 200;
constexpr std::string_view kFence = "```";

std::string transcript_piece(const KnowledgeMessage& message) {
  if (message.role == "user") return "Human: " + message.content + "\n\n";
  if (message.role == "assistant") return "Assistant: " + message.content + "\n\n";
  if (message.role == "tool_call") return "[Tool call: " + message.tool_name.value_or("unknown") + "]\n";
  if (message.role == "tool_result") {
    std::string shown = message.content;
    if (shown.size() > kToolResultBytes) {
      shown.resize(floor_char_boundary(shown, kToolResultBytes));
      shown += "... [truncated]";
    }
    return "[Tool result: " + shown + "]\n";
  }
  return message.role + ": " + message.content + "\n\n";
}

}  // namespace

std::optional<std::string> project_from_sandbox_path(std::string_view sandbox_path) {
  std::string_view last;
  std::size_t start = 0;
  while (start <= sandbox_path.size()) {
    std::size_t end = sandbox_path.find('/', start);
    if (end == std::string_view::npos) end = sandbox_path.size();
    const std::string_view component = sandbox_path.substr(start, end - start);
    // Empty components (repeated or trailing separators) and "." are not components at all.
    if (!component.empty() && component != ".") last = component;
    start = end + 1;
  }
  if (last.empty() || last == "..") return std::nullopt;
  return base::to_utf8_lossy(last);
}

std::expected<std::optional<std::string>, std::string> build_extraction_input(
    KnowledgeStore& store, const std::string& conversation_id, const std::optional<std::string>& project) {
  auto messages = get_messages(store, conversation_id);
  if (!messages) return std::unexpected("Failed to load messages: " + messages.error());
  if (messages->size() < 4) return std::optional<std::string>{};

  std::string transcript;
  for (const auto& message : *messages) transcript += transcript_piece(message);

  std::string facts_block;
  if (auto facts = knowledge_list_active_facts(store, project, std::nullopt, kExistingFactsShown)) {
    for (const auto& fact : *facts) facts_block += "- [" + fact.id + "] (" + fact.category + "): " + fact.content + "\n";
  }
  if (facts_block.empty()) facts_block = "(none)";

  return std::optional<std::string>(
      "EXISTING FACTS (for deduplication \u2014 do not re-extract these):\n" + facts_block +
      "\n\nCONVERSATION TO EXTRACT FROM:\n" + transcript);
}

std::string extraction_request_body(const std::string& extraction_input) {
  nlohmann::ordered_json body;
  body["model"] = kExtractionModel;
  body["messages"] = nlohmann::ordered_json::array({
      {{"role", "system"}, {"content", kExtractionSystemPrompt}},
      {{"role", "user"}, {"content", extraction_input}},
  });
  body["temperature"] = 0.3;
  body["max_tokens"] = 4096;
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string clean_extraction_content(std::string_view content) {
  std::string_view text = base::trim_whitespace(content);
  while (text.starts_with("```json")) text.remove_prefix(kFence.size() + 4);
  while (text.starts_with(kFence)) text.remove_prefix(kFence.size());
  while (text.ends_with(kFence)) text.remove_suffix(kFence.size());
  return std::string(base::trim_whitespace(text));
}

ExtractionTokens extraction_tokens(std::string_view body) {
  const auto reply = nlohmann::json::parse(body, nullptr, false);
  ExtractionTokens tokens;
  if (!reply.is_object() || !reply.contains("usage") || !reply["usage"].is_object()) return tokens;
  const auto& usage = reply["usage"];
  auto count = [&usage](const char* key) -> std::uint64_t {
    auto found = usage.find(key);
    return found != usage.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
  };
  tokens.input_tokens = count("prompt_tokens");
  tokens.output_tokens = count("completion_tokens");
  return tokens;
}

std::expected<ExtractionResponse, std::string> read_extraction_reply(int status, std::string_view body,
                                                                     std::string_view key) {
  if (status < 200 || status > 299) {
    return std::unexpected("Extraction API error (" + status_with_reason(status) +
                           "): " + net::hide_secret(std::string(body), key));
  }
  nlohmann::json reply;
  try {
    reply = nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error&) {
    return std::unexpected("Failed to parse extraction response: " + base::not_understood_text(status, body));
  }
  const nlohmann::json* content = nullptr;
  if (reply.is_object() && reply.contains("choices") && reply["choices"].is_array() && !reply["choices"].empty()) {
    const auto& first = reply["choices"][0];
    if (first.is_object() && first.contains("message") && first["message"].is_object() &&
        first["message"].contains("content")) {
      content = &first["message"]["content"];
    }
  }
  if (!content || !content->is_string()) return std::unexpected(std::string("No content in extraction response"));

  const std::string cleaned = clean_extraction_content(content->get<std::string>());
  auto decoded = records::from_text<ExtractionResponse>(cleaned);
  if (!decoded) {
    return std::unexpected("Failed to parse extraction JSON: " + base::answer_not_understood(cleaned) +
                           "\nRaw: " + cleaned);
  }
  return decoded;
}

std::string new_fact_id() {
  thread_local std::mt19937_64 generator([] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }());
  std::array<unsigned char, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t word = generator();
    for (std::size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kHex[bytes[i] >> 4];
    id += kHex[bytes[i] & 0x0F];
  }
  return id;
}

ExtractionCounts store_extracted_facts(KnowledgeStore& store, const std::string& conversation_id,
                                       const std::optional<std::string>& project,
                                       const std::vector<ExtractedFact>& facts) {
  const auto log = base::logger_for("kestrune_lib::knowledge::extractor");
  const std::string now = now_iso8601();
  ExtractionCounts counts;
  for (const auto& extracted : facts) {
    MemoryFact fact;
    fact.id = new_fact_id();
    fact.category = extracted.category;
    fact.content = extracted.content;
    fact.source_conv_id = conversation_id;
    fact.project = project;
    fact.tags = records::to_text(extracted.tags);
    fact.confidence = extracted.confidence;
    fact.created_at = now;
    fact.updated_at = now;
    if (auto inserted = knowledge_upsert_fact(store, fact); !inserted) {
      log->error("Failed to save extracted fact: {}", inserted.error());
      continue;
    }
    ++counts.facts_extracted;
    if (extracted.supersedes && knowledge_supersede_fact(store, *extracted.supersedes, fact.id)) {
      ++counts.facts_superseded;
    }
  }
  log->info("Extraction complete for conversation {}: {} facts extracted, {} superseded", conversation_id,
            counts.facts_extracted, counts.facts_superseded);
  return counts;
}

}  // namespace kestrune::knowledge
