/*
 * Delivers usage reports as signed POSTs and keeps failed ones in memory for later. Each new
 * report is stamped and journalled, then the queue is retried with the new caller's credentials,
 * and only then is the new report sent. Retries happen only inside report(), so a queued report
 * waits until another one is made. The queue and the journal have a mutex each; marking a retry as
 * sent takes the journal's while the queue's is held, so code holding the journal's must never
 * take the queue's.
 */
#include "commands/billing/vertex_billing.h"

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <fstream>

#include "base/clock.h"
#include "base/fd_writes.h"
#include "base/uuid.h"
#include "commands/auth/digest.h"
#include "base/logger.h"
#include "net/error_message.h"
#include "net/http_client.h"
#include "state/maker_service.h"
#include "trellion/sdk/client.h"
#include "trellion/sdk/error.h"

namespace kestrune::commands::billing {
namespace {

constexpr const char* kLogTarget = "kestrune_lib::commands::vertex_billing";
constexpr std::uint8_t kMaxSends = 3;

std::shared_ptr<spdlog::logger> log() { return base::logger_for(kLogTarget); }

}  // namespace

std::optional<BillingCredentials> vertex_billing_key(const state::AppState& state) {
  if (!state.use_trellion->get()) return std::nullopt;
  auto key = state.tai_api_key->get();
  if (!key) return std::nullopt;
  return BillingCredentials{state::maker_service_base_url(), std::move(*key)};
}

std::string report_signature(const std::string& api_key, const std::string& body) {
  const auto key = auth::sha256(api_key);
  return auth::to_hex(auth::hmac_sha256(key, body));
}

std::expected<void, std::string> send_vertex_report(const BillingCredentials& credentials,
                                                     const VertexUsageReport& report,
                                                     std::chrono::milliseconds timeout) {
  // Serialised once, because the signature has to cover exactly the bytes that are sent.
  const std::string body = records::to_text(report);
  net::Request request;
  request.method = "POST";
  request.url = credentials.base_url + "/vertex/report-usage";
  request.headers = {{"Authorization", "Bearer " + credentials.api_key},
                     {"Content-Type", "application/json"},
                     {"X-Krn-Signature", report_signature(credentials.api_key, body)},
                     {"X-Krn-Client", "app"}};
  request.body = body;
  request.timeout = timeout;
  // A client of its own per report: nothing stays connected between reports.
  const net::HttpClient client;
  auto response = client.open(std::move(request));
  if (!response) return std::unexpected("network: " + response.error().message);
  // A success's body is ignored, never read; a refusal's unreadable body counts as empty.
  if (response->status() >= 200 && response->status() < 300) return {};
  const auto status = static_cast<std::uint16_t>(response->status());
  const auto reason = ::trellion::sdk::reason_phrase(status);
  auto refusal = response->read_all();
  // With a reason phrase the text reads like "HTTP 404 Not Found: body"; without one the phrase
  // and its space drop out, giving "HTTP 404: body". The key is passed to hide_secret because this
  // text ends up in the log.
  return std::unexpected("HTTP " + std::to_string(status) + (reason ? " " + std::string(*reason) : std::string()) +
                         ": " + net::hide_secret(refusal ? std::move(*refusal) : std::string(), credentials.api_key));
}

void VertexBilling::report(VertexUsageReport report, const BillingCredentials& credentials) {
  // Zero and empty mean unset, so a caller's own values are kept. Both are filled before
  // journalling because the nonce is what later finds the journal line, and retries reuse it.
  if (report.timestamp == 0) report.timestamp = base::now_millis();
  if (report.nonce.empty()) report.nonce = base::uuid_v4_text();
  journal_append(report);

  {
    // The queue stays locked across the retries, so concurrent reports drain it in turn.
    std::lock_guard lock(queue_mutex_);
    // Failures collect here instead of going back on the queue, which would keep the loop from
    // ending. Each queued report thus gets one send per pass, and the survivors keep their order.
    std::deque<QueuedReport> kept;
    while (!queue_.empty()) {
      QueuedReport queued = std::move(queue_.front());
      queue_.pop_front();
      auto sent = send_vertex_report(credentials, queued.report, timeout);
      if (sent) {
        log()->info("vertex_billing: retry succeeded for nonce={}", queued.report.nonce);
        journal_mark_sent(queued.report.nonce);
        continue;
      }
      // An entry arrives with 1 for its first send. A failed retry makes it 2 and it is kept; the
      // next makes it 3, which reaches kMaxSends, so it is logged and dropped.
      queued.attempts += 1;
      if (queued.attempts >= kMaxSends) {
        log()->error("vertex_billing: exhausted retries for nonce={}, model={}, endpoint={}", queued.report.nonce,
                     queued.report.model, queued.report.endpoint);
      } else {
        log()->warn("vertex_billing: retry {}/{} failed for nonce={}: {}", queued.attempts, kMaxSends,
                    queued.report.nonce, sent.error());
        kept.push_back(std::move(queued));
      }
    }
    queue_ = std::move(kept);
  }

  // Sent with the queue unlocked; the lock is taken again below only to queue a failure.
  auto sent = send_vertex_report(credentials, report, timeout);
  if (sent) {
    log()->info("vertex_billing: reported {} {} \u2192 proxy OK", report.model, report.endpoint);
    journal_mark_sent(report.nonce);
    return;
  }
  log()->warn("vertex_billing: report failed, queuing retry: {}", sent.error());
  std::lock_guard lock(queue_mutex_);
  queue_.push_back(QueuedReport{std::move(report), 1});
}

std::size_t VertexBilling::queued() const {
  std::lock_guard lock(queue_mutex_);
  return queue_.size();
}

void VertexBilling::set_journal(std::optional<std::filesystem::path> path) {
  std::lock_guard lock(journal_mutex_);
  journal_ = std::move(path);
}

void VertexBilling::journal_append(const VertexUsageReport& report) {
  std::lock_guard lock(journal_mutex_);
  if (!journal_) return;
  const std::string line = records::to_text(WalEntry{report, false}) + "\n";
  (void)base::append_line(*journal_, line, 0666);
}

// Rewrites the whole journal, since a line cannot be changed in place. Blank lines go, and every
// entry with this nonce is marked.
void VertexBilling::journal_mark_sent(const std::string& nonce) {
  std::lock_guard lock(journal_mutex_);
  if (!journal_) return;
  std::ifstream in(*journal_, std::ios::binary);
  if (!in) return;
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto entry = records::from_text<WalEntry>(line);
    if (!entry) continue;  // an unreadable line is dropped
    if (entry->report.nonce == nonce) entry->sent = true;
    out += records::to_text(*entry) + "\n";
  }
  // Closed before the same path is reopened and truncated; the new content is already complete in
  // memory.
  in.close();
  std::ofstream(*journal_, std::ios::binary | std::ios::trunc) << out;
}

VertexBilling& vertex_billing() {
  // Built on the first call, which C++ makes safe between threads, so all callers share one queue.
  static VertexBilling reporter;
  return reporter;
}

void vertex_billing_report(VertexUsageReport report, const BillingCredentials& credentials) {
  vertex_billing().report(std::move(report), credentials);
}

}  // namespace kestrune::commands::billing
