#pragma once
// The knowledge extraction at the end of an agent session, run in the background behind the
// extractions handed over before it.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "knowledge/extractor.h"
#include "knowledge/json_poster.h"
#include "knowledge/store.h"
#include "shell/event.h"

namespace kestrune::knowledge {

inline constexpr const char* kExtractionCompleteEvent = "knowledge-extraction-complete";
inline constexpr shell::PageEvent<ExtractionCompletePayload> kExtractionComplete{kExtractionCompleteEvent};

// The layer's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kExtractionComplete)};

struct XaiCredentials {
  std::string api_key;
  std::string base_url;  // origin only, no trailing path
};

// What one extraction reaches outside itself.
struct ExtractionServices {
  // Looked up when needed; empty when no store is registered.
  std::function<SharedKnowledgeStore()> store;
  std::function<std::expected<XaiCredentials, std::string>()> credentials;
  JsonPoster post;
  std::function<void(std::string_view event, std::string payload_json)> emit;
  // Books an answered call's tokens (the model is kExtractionModel), whatever its answer held:
  // the call was paid for. Empty: nothing is booked.
  std::function<void(const std::string& session_id, const ExtractionTokens& tokens)> book;
};

// Reads the session's conversation, asks the model for durable facts and stores them. Every
// failure ends the run with at most a log line; nothing is retried.
void run_knowledge_extraction(const ExtractionServices& services, const std::string& session_id,
                              const std::string& sandbox_path);

// Hands the run to the background and returns at once. Runs go one at a time in the order they
// were handed over, so each one reads the facts the one before it stored and can supersede them.
void queue_knowledge_extraction(ExtractionServices services, std::string session_id, std::string sandbox_path);

}  // namespace kestrune::knowledge
