#pragma once
// Usage reports of Vertex AI operations to the maker's billing endpoint, with a retry queue in
// memory: a report that cannot be delivered is sent again when later reports are made, three
// sends at most. Nothing reaches the caller; every outcome goes to the log.

#include <chrono>
#include <deque>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "commands/billing/vertex_report.h"
#include "state/app_state.h"
#include "records/records.h"

namespace kestrune::commands::billing {

// Managed mode's credentials: nothing when the switch is off or the maker's key is absent.
std::optional<BillingCredentials> vertex_billing_key(const state::AppState& state);

// One signed POST of the report to "{base_url}/vertex/report-usage": success, or "serialize: {}",
// "network: {}" or "HTTP {} {}: {}".
std::expected<void, std::string> send_vertex_report(const BillingCredentials& credentials,
                                                     const VertexUsageReport& report,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The lower-case hexadecimal HMAC-SHA256 of `body` under the SHA-256 of the key.
std::string report_signature(const std::string& api_key, const std::string& body);

class VertexBilling {
 public:
  // Stamps the report, retries what is queued, then sends the report; queues it when that fails.
  void report(VertexUsageReport report, const BillingCredentials& credentials);

  // When set, each report is appended to this file before its first send and marked sent after
  // a successful send. Nothing in the program sets it.
  void set_journal(std::optional<std::filesystem::path> path);

  std::size_t queued() const;

  std::chrono::milliseconds timeout = std::chrono::seconds(10);

 private:
  struct QueuedReport {
    VertexUsageReport report;
    std::uint8_t attempts = 0;
  };
  void journal_append(const VertexUsageReport& report);
  void journal_mark_sent(const std::string& nonce);

  mutable std::mutex queue_mutex_;
  std::deque<QueuedReport> queue_;
  std::mutex journal_mutex_;
  std::optional<std::filesystem::path> journal_;
};

// The process-wide reporter.
VertexBilling& vertex_billing();

// vertex_billing().report(...): what the callers use.
void vertex_billing_report(VertexUsageReport report, const BillingCredentials& credentials);

// One line of the journal.
struct WalEntry {
  VertexUsageReport report;
  bool sent = false;
};

inline auto describe(records::For<WalEntry> r) {
  return r.record("WalEntry", r.required("report", &WalEntry::report), r.required("sent", &WalEntry::sent));
}

}  // namespace kestrune::commands::billing
