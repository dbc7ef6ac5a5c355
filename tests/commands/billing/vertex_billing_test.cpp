/*
 * Exercises the reporting of Vertex usage against a fake server: how a report is encoded, signed,
 * sent, kept for retry, logged and journaled. A report() call first resends the queued reports,
 * oldest first, and then sends its own. A failed report joins the queue, and its third failed send
 * drops it. The tests drive retries by reporting again, so the order of the registered replies has
 * to match the order of the sends.
 */
#include "commands/billing/vertex_billing.h"

#include <gtest/gtest.h>

#include <fstream>

#include "commands/auth/digest.h"
#include "db/support/log_capture.h"
#include "fakes/fake_server.h"
#include "support/temp_folder.h"

namespace kestrune::commands::billing {
namespace {

using fakes::Reply;
using nlohmann::json;

constexpr const char* kPath = "/vertex/report-usage";

// Timestamp and nonce are left unset for billing.report() to fill in; tests that must recognise a
// report set its nonce on their copy.
VertexUsageReport image_report() {
  VertexUsageReport report;
  report.model = "imagen-4";
  report.endpoint = "/vertex/image/predict";
  report.unit_count = 2;
  report.latency_ms = 1500;
  return report;
}

TEST(VertexReport, EncodesOnlyWhatIsPresent) {
  VertexUsageReport report;
  report.model = "m";
  report.endpoint = "/vertex/ocr";
  report.timestamp = 7;
  report.nonce = "n";
  // Unset optional fields are left out rather than written as null. The token counts come between
  // model and endpoint, whatever order they were set in.
  EXPECT_EQ(records::to_text(report), R"({"model":"m","endpoint":"/vertex/ocr","timestamp":7,"nonce":"n"})");
  report.input_tokens = 3;
  report.output_tokens = 4;
  EXPECT_EQ(records::to_text(report),
            R"({"model":"m","input_tokens":3,"output_tokens":4,"endpoint":"/vertex/ocr","timestamp":7,"nonce":"n"})");
  // Decoding is looser than encoding: an explicit null counts as absent and unknown fields are
  // ignored, but a required field such as nonce must be there.
  auto decoded = records::from_text<VertexUsageReport>(
      R"({"model":"m","unit_count":null,"endpoint":"e","timestamp":1,"nonce":"x","other":true})");
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_FALSE(decoded->unit_count);
  auto missing = records::from_text<VertexUsageReport>(R"({"model":"m","endpoint":"e","timestamp":1})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing field `nonce`"), std::string::npos);
}

// The HMAC key is the SHA-256 digest of the API key, not the key itself, so holding that digest is
// enough to check a signature. The 32-byte result becomes 64 hex digits, and one added space in
// the body changes it.
TEST(VertexReport, SignatureIsTheHmacOfTheBodyUnderTheKeysDigest) {
  const std::string body = R"({"model":"m","endpoint":"/vertex/ocr","timestamp":7,"nonce":"n"})";
  const auto key_digest = auth::sha256("tai-key");
  EXPECT_EQ(report_signature("tai-key", body), auth::to_hex(auth::hmac_sha256(key_digest, body)));
  EXPECT_EQ(report_signature("tai-key", body).size(), 64u);
  EXPECT_EQ(report_signature("tai-key", body), report_signature("tai-key", body));
  EXPECT_NE(report_signature("tai-key2", body), report_signature("tai-key", body));
  EXPECT_NE(report_signature("tai-key", body + " "), report_signature("tai-key", body));
}

TEST(VertexBilling, SendsAStampedSignedReport) {
  fakes::FakeServer server;
  server.on("POST", kPath, Reply::text(204, ""));
  VertexBilling billing;
  billing.report(image_report(), {server.base_url(), "tai-key"});
  EXPECT_EQ(billing.queued(), 0u);
  const auto requests = server.requests_to("POST", kPath);
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  const auto body = json::parse(request.body);
  EXPECT_EQ(body["model"], "imagen-4");
  EXPECT_EQ(body["unit_count"], 2);
  // The bound is in milliseconds: a timestamp in seconds would be about a thousand times too small
  // and fail.
  EXPECT_GT(body["timestamp"].get<std::uint64_t>(), 1'700'000'000'000u);
  const std::string nonce = body["nonce"];
  // A random UUID in text form has 36 characters, with its version digit 4 at index 14, after 8
  // digits, a dash, 4 digits and a dash.
  EXPECT_EQ(nonce.size(), 36u);
  EXPECT_EQ(nonce[14], '4');
  EXPECT_FALSE(body.contains("input_tokens"));
  EXPECT_EQ(request.header("Authorization"), "Bearer tai-key");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("X-Krn-Client"), "app");
  // The signature is computed over the raw body as received, not over the parsed one, since
  // writing the JSON again could give other bytes and so another signature.
  EXPECT_EQ(request.header("X-Krn-Signature"), report_signature("tai-key", request.body));

  // Values already present are kept; stamping fills in a timestamp or nonce that is unset.
  VertexUsageReport fixed = image_report();
  fixed.timestamp = 42;
  fixed.nonce = "given";
  billing.report(fixed, {server.base_url(), "tai-key"});
  const auto second = json::parse(server.requests_to("POST", kPath).back().body);
  EXPECT_EQ(second["timestamp"], 42);
  EXPECT_EQ(second["nonce"], "given");
}

// A success's body is ignored and never read: one cut short after its status is still a sent
// report, not one queued again.
TEST(VertexBilling, ASuccessWhoseBodyIsCutShortIsSent) {
  fakes::FakeServer server;
  server.on("POST", kPath, Reply::json(200, R"({"accepted":true,"id":"r-1"})").cut());
  VertexBilling billing;
  billing.report(image_report(), {server.base_url(), "tai-key"});
  EXPECT_EQ(billing.queued(), 0u);
  EXPECT_EQ(server.requests_to("POST", kPath).size(), 1u);
}

TEST(VertexBilling, FailedReportsAreRetriedWithLaterReportsThreeSendsAtMost) {
  fakes::FakeServer server;
  VertexBilling billing;
  const BillingCredentials credentials{server.base_url(), "tai-key"};
  const auto send = [&](const std::string& nonce) {
    VertexUsageReport report = image_report();
    report.nonce = nonce;
    billing.report(report, credentials);
  };
  const auto sent_nonces = [&] {
    std::vector<std::string> nonces;
    for (const auto& request : server.requests_to("POST", kPath)) nonces.push_back(json::parse(request.body)["nonce"]);
    return nonces;
  };

  server.on("POST", kPath, Reply::text(503, "down"));
  send("a");  // fails: queued with one send
  EXPECT_EQ(billing.queued(), 1u);
  send("b");  // a fails again (2/3), b fails: queue a, b
  EXPECT_EQ(billing.queued(), 2u);
  send("c");  // a fails a third time and is dropped; b fails (2/3); c queued
  EXPECT_EQ(billing.queued(), 2u);
  // Retries go before the new report in each round: a; then a, b; then a, b, c. The nonce stays
  // the same between sends, so it identifies a report across its retries.
  EXPECT_EQ(sent_nonces(), (std::vector<std::string>{"a", "a", "b", "a", "b", "c"}));

  // b fails its third send and is dropped; c gets through on retry, then d.
  server.on("POST", kPath, {Reply::text(503, "down"), Reply::text(200, "ok"), Reply::text(200, "ok")});
  send("d");
  EXPECT_EQ(billing.queued(), 0u) << "b reached its third send and was dropped";
}

TEST(VertexBilling, AReportThatFailsAgainStaysQueuedWhileTheNewOneGoesThrough) {
  fakes::FakeServer server;
  VertexBilling billing;
  const BillingCredentials credentials{server.base_url(), "tai-key"};
  server.on("POST", kPath, Reply::text(500, ""));
  VertexUsageReport first = image_report();
  first.nonce = "first";
  billing.report(first, credentials);
  // The first 500 meets the retry of first, now at two of three sends, and the 200 meets second.
  // One more send of first would meet the last 500, its third failure, and leave the queue empty
  // instead of at one.
  server.on("POST", kPath, {Reply::text(500, ""), Reply::text(200, ""), Reply::text(500, "")});
  VertexUsageReport second = image_report();
  second.nonce = "second";
  billing.report(second, credentials);  // first: retry fails (kept); second: sent fine
  EXPECT_EQ(billing.queued(), 1u);
}

TEST(VertexBilling, EveryOutcomeIsLoggedUnderTheModulesTarget) {
  fakes::FakeServer server;
  VertexBilling billing;
  db::testing::LogCapture log;
  const BillingCredentials credentials{server.base_url(), "tai-secret-key"};
  const auto send = [&](const std::string& nonce) {
    VertexUsageReport report = image_report();
    report.nonce = nonce;
    billing.report(report, credentials);
  };
  // Three rounds fail and the fourth works: a is given up in round three, while b and c are
  // delivered in round four, before d.
  server.on("POST", kPath, Reply::text(503, "down"));
  send("a");
  send("b");
  send("c");
  server.on("POST", kPath, Reply::text(200, "ok"));
  send("d");

  const std::string down = "HTTP 503 Service Unavailable: down";
  // The third failure of a is logged as exhausted retries, without the HTTP text, and not as a
  // retry 3/3 line.
  EXPECT_EQ(log.texts("kestrune_lib::commands::vertex_billing"),
            (std::vector<std::string>{
                "vertex_billing: report failed, queuing retry: " + down,
                "vertex_billing: retry 2/3 failed for nonce=a: " + down,
                "vertex_billing: report failed, queuing retry: " + down,
                "vertex_billing: exhausted retries for nonce=a, model=imagen-4, endpoint=/vertex/image/predict",
                "vertex_billing: retry 2/3 failed for nonce=b: " + down,
                "vertex_billing: report failed, queuing retry: " + down,
                "vertex_billing: retry succeeded for nonce=b",
                "vertex_billing: retry succeeded for nonce=c",
                "vertex_billing: reported imagen-4 /vertex/image/predict \u2192 proxy OK",
            }));
  std::vector<spdlog::level::level_enum> levels;
  // Lines of other targets are filtered out, so the indexes below match the texts above: 0 is the
  // first queued failure, 3 the dropped report, 8 the direct success.
  for (const auto& line : log.lines())
    if (line.target == "kestrune_lib::commands::vertex_billing") levels.push_back(line.level);
  ASSERT_EQ(levels.size(), 9u);
  EXPECT_EQ(levels[0], spdlog::level::warn);
  EXPECT_EQ(levels[3], spdlog::level::err);
  EXPECT_EQ(levels[8], spdlog::level::info);
  EXPECT_FALSE(log.contains("tai-secret-key")) << "the key never reaches the log";
}

TEST(VertexBilling, ErrorTexts) {
  fakes::FakeServer server;
  server.on("POST", kPath, Reply::text(503, "maintenance"));
  auto failed = send_vertex_report({server.base_url(), "k"}, image_report());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "HTTP 503 Service Unavailable: maintenance");
  server.on("POST", kPath, Reply::text(401, "key tai-echo-42 revoked"));
  // A server may echo the key in its answer. It is replaced by *** before the error is returned,
  // which matters because report() logs that text.
  auto echoed = send_vertex_report({server.base_url(), "tai-echo-42"}, image_report());
  ASSERT_FALSE(echoed);
  EXPECT_EQ(echoed.error(), "HTTP 401 Unauthorized: key *** revoked");
  // A newline cannot stand in a header value, so this send fails as a network error although the
  // server is up, and the text must not quote the key.
  auto bad_key = send_vertex_report({server.base_url(), "line\nbreak"}, image_report());
  ASSERT_FALSE(bad_key);
  EXPECT_TRUE(bad_key.error().starts_with("network: ")) << bad_key.error();
  EXPECT_EQ(bad_key.error().find("line"), std::string::npos) << "the key never shows";
  auto refused = send_vertex_report({"http://127.0.0.1:1", "k"}, image_report());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("network: "));
}

TEST(VertexBilling, JournalRecordsReportsAndMarksThemSent) {
  fakes::FakeServer server;
  testing::TempFolder folder;
  const auto journal = folder.path() / "vertex.wal";
  VertexBilling billing;
  billing.set_journal(journal);
  server.on("POST", kPath, {Reply::text(500, ""), Reply::text(200, ""), Reply::text(200, "")});
  VertexUsageReport a = image_report();
  a.nonce = "a";
  billing.report(a, {server.base_url(), "k"});
  VertexUsageReport b = image_report();
  b.nonce = "b";
  billing.report(b, {server.base_url(), "k"});
  std::ifstream in(journal);
  std::vector<json> entries;
  for (std::string line; std::getline(in, line);) entries.push_back(json::parse(line));
  // There were three sends, as a failed once and was retried before b, yet there is one line per
  // report: the retry marks the entry of a as sent instead of adding another.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["report"]["nonce"], "a");
  EXPECT_EQ(entries[0]["sent"], true);
  EXPECT_EQ(entries[1]["sent"], true);
}

}  // namespace
}  // namespace kestrune::commands::billing
