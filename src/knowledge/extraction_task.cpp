#include "knowledge/extraction_task.h"

#include "base/logger.h"
#include "knowledge/extractor.h"
#include "net/api_origin.h"
#include "records/records.h"

namespace kestrune::knowledge {

void run_knowledge_extraction(const ExtractionServices& services, const std::string& session_id,
                              const std::string& sandbox_path) {
  const auto log = base::logger_for("kestrune_lib::commands::agent");
  const auto project = project_from_sandbox_path(sandbox_path);

  std::string input;
  {
    SharedKnowledgeStore shared = services.store ? services.store() : nullptr;
    if (!shared) return;
    auto store = shared->lock();
    if (!store->memory_enabled()) return;
    auto built = build_extraction_input(*store, session_id, project);
    if (!built) {
      log->warn("Memory extraction prep error for {}: {}", session_id, built.error());
      return;
    }
    if (!*built) return;
    input = std::move(**built);
  }  // the lock is not held during the request

  auto credentials = services.credentials();
  if (!credentials) return;

  log->info("Starting memory extraction for session {}", session_id);
  auto reply = services.post(net::api_origin(credentials->base_url) + "/v1/chat/completions",
                             {{"Authorization", "Bearer " + credentials->api_key}}, extraction_request_body(input));
  // A refusal whose body cannot be read counts as an empty one; an answer that cannot be read is
  // as unusable as one that is not JSON.
  const bool answered = reply && reply->status >= 200 && reply->status <= 299;
  if (answered && !reply->unread && services.book) services.book(session_id, extraction_tokens(reply->body));
  auto response = !reply ? std::unexpected("Extraction API request failed: " + reply.error())
                  : answered && reply->unread
                      ? std::unexpected("Failed to parse extraction response: " + *reply->unread)
                      : read_extraction_reply(reply->status, reply->body, credentials->api_key);
  if (!response) {
    log->warn("Memory extraction API error for {}: {}", session_id, response.error());
    return;
  }
  if (response->facts.empty()) return;

  ExtractionCounts counts;
  {
    SharedKnowledgeStore shared = services.store();
    if (!shared) return;
    auto store = shared->lock();
    counts = store_extracted_facts(*store, session_id, project, response->facts);
  }
  if (counts.facts_extracted == 0) return;

  log->info("Memory extraction for {}: {} facts extracted, {} superseded", session_id, counts.facts_extracted,
            counts.facts_superseded);
  if (services.emit) {
    const ExtractionCompletePayload payload{session_id, counts.facts_extracted, counts.facts_superseded};
    services.emit(kExtractionComplete.name, shell::payload_text(payload));
  }
}

void queue_knowledge_extraction(ExtractionServices services, std::string session_id, std::string sandbox_path) {
  SharedKnowledgeStore shared = services.store ? services.store() : nullptr;
  if (!shared) return;  // nothing to extract into
  shared->extraction_runs().post(
      [services = std::move(services), session_id = std::move(session_id), sandbox_path = std::move(sandbox_path)] {
        run_knowledge_extraction(services, session_id, sandbox_path);
      },
      "knowledge extraction");
}

}  // namespace kestrune::knowledge
