// Bulk ingestion: gcloud as a script first on PATH, the ingestion service as a loopback fake
// whose progress stream arrives in awkward pieces.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "commands/area_shell.h"
#include "commands/vertex_rag/bulk_upload.h"
#include "commands/vertex_rag/vertex_rag_command_table.h"
#include "fakes/fake_server.h"
#include "runtime/task_pool.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::vertex_rag {
namespace {

using fakes::Reply;
using nlohmann::json;

// The members that follow `type` in a relayed record, all null and without braces. Tests put a
// `type` in front to spell out the payload of a record that carried nothing else.
constexpr const char* kAllNull = R"("file":null,"index":null,"total":null,"uploaded":null,"errors":null,"skipped":null,"message":null,"rate":null)";

class BulkUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are held outside the fixture and outlive a test, so they are kept here for
    // `TearDown` to put back.
    saved_ = bulk_upload_settings();
    BulkUploadSettings settings;
    settings.ingest_address = fake_.base_url();
    // Time for a loaded machine to start the stand-in; the hung one below gets a short limit.
    settings.gcloud_timeout = std::chrono::seconds(20);
    set_bulk_upload_settings(settings);
    // The default script pads the token with blanks and writes a warning to stderr. The header
    // check for exactly `Bearer id-token` therefore also shows that the output is trimmed and
    // stderr is not mixed into it.
    gcloud("echo '  id-token  '; echo 'WARNING: noise' >&2");
    // The script's folder goes first so that it shadows an installed gcloud, and the old PATH
    // stays behind it because the scripts call tools such as `touch` and `sleep`. The fallback is
    // needed because building a string from a null `getenv` result is undefined.
    env_.set("PATH", bin_.str() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
    app_ = testing::make_area_shell({kCommands});
  }
  void TearDown() override {
    // Pool work must finish first: a task still running could otherwise see the restored settings
    // or use the fake server and folders while they are being destroyed.
    runtime::wait_idle();
    set_bulk_upload_settings(saved_);
  }
  void gcloud(const std::string& body) { bin_.script("gcloud", body); }

  shell::Reply run(json args) { return app_.invoke("rag_bulk_upload", std::move(args)); }
  // Returns the error text decoded from its JSON string. An unexpected success is recorded as a
  // failure and gives an empty string, since a success reply of `null` would throw when read as a
  // string.
  std::string refused(json args) {
    auto reply = run(std::move(args));
    EXPECT_FALSE(reply.ok) << reply.json;
    return reply.ok ? "" : json::parse(reply.json).get<std::string>();
  }
  // Collects the payloads in the order they were emitted. Nothing in the fixture clears the events
  // between calls, so a test that runs the command several times sees the records of all its runs
  // together.
  std::vector<std::string> progress() {
    std::vector<std::string> payloads;
    for (const auto& event : app_.shell->events())
      if (event.name == kBulkProgressEvent) payloads.push_back(event.payload_json);
    return payloads;
  }
  // Leaves the chunk settings out, so requests built from this carry the defaults.
  json args(std::vector<std::string> paths) {
    return {{"corpusId", "corpus/1"}, {"filePaths", std::move(paths)}, {"baseDir", docs_.str()}};
  }

  // Members are destroyed in reverse order, so the application goes before the environment, the
  // folders and the server it uses. Keep `app_` below them.
  fakes::FakeServer fake_;
  testing::TempFolder bin_;
  testing::TempFolder docs_;
  testing::ScopedEnv env_;
  testing::AreaShell app_;
  BulkUploadSettings saved_;
};

// The base is removed as text, not by path component: taking `/data/doc` off `/data/docs/x.txt`
// leaves `s/x.txt`. A leading slash is dropped as well, even where the base does not match, so
// `/tmp/x.txt` becomes `tmp/x.txt`.
TEST(BulkUploadNames, PlainPrefixRemoval) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/data/docs/x.txt", "/data/docs", "x.txt"},  {"/data/docs/x.txt", "/data/docs/", "x.txt"},
      {"/data/docs/x.txt", "/data/doc", "s/x.txt"}, {"/data/docs", "/data/docs", ""},
      {"/tmp/x.txt", "/data/docs", "tmp/x.txt"},    {"/data/docs/a/b.md", "/data/docs", "a/b.md"},
  };
  for (const auto& [path, base, name] : cases) EXPECT_EQ(name_under_base(path, base), name) << path << " " << base;
}

TEST(BulkUploadRecords, ObjectAndArrayFormsAndTheirRefusals) {
  auto only_type = records::from_text<BulkProgressEvent>(R"({"type":"progress","index":3,"extra":1})");
  ASSERT_TRUE(only_type) << only_type.error();
  // Writing the record back shows both halves of the rule: absent members come out as explicit
  // nulls, and the unknown `extra` is dropped.
  EXPECT_EQ(records::to_text(*only_type),
            R"({"type":"progress","file":null,"index":3,"total":null,"uploaded":null,"errors":null,"skipped":null,"message":null,"rate":null})");
  // Array elements are taken by position as type, file, index, total and so on, so the fourth
  // element, 2, is the total. Missing trailing elements stay unset, but a tenth element is refused
  // below.
  auto short_array = records::from_text<BulkProgressEvent>(R"(["done","a.md",1,2])");
  ASSERT_TRUE(short_array) << short_array.error();
  EXPECT_EQ(short_array->total, 2u);
  EXPECT_FALSE(short_array->rate);
  auto whole_array = records::from_text<BulkProgressEvent>(R"(["p",null,1,2,3,4,5,"m",1.5])");
  ASSERT_TRUE(whole_array) << whole_array.error();
  EXPECT_EQ(whole_array->rate, 1.5);
  // Only `type` is required. Counts must be whole, non-negative numbers within 32 bits: 4294967296
  // is one more than the largest, and the string `"2"` is not converted.
  for (const char* refused : {R"({"index":1})", R"({"type":"p","index":-1})", R"({"type":"p","index":1.5})",
                              R"({"type":"p","index":"2"})", R"({"type":"p","type":"q"})",
                              R"(["p",null,1,2,3,4,5,"m",1.5,0])", R"({"type":"p","total":4294967296})"}) {
    EXPECT_FALSE(records::from_text<BulkProgressEvent>(refused)) << refused;
  }
}

TEST_F(BulkUpload, SendsEveryFileAndRelaysEachRecordAsItsLineEnds) {
  // Characters to escape at every offset within a word of eight, among plain and wide ones.
  std::string tricky = "alpha é \"q\" \\ \x01\x1f\t\n\r\b\f\x7f end";
  // Each round also appends the raw byte of its own number, 0 to 16, so the content holds a NUL
  // and further control characters that must survive the escaping.
  for (int run = 0; run < 17; ++run) tricky += std::string(run, 'a') + (run % 2 ? "\"" : "\\") + "ü" + char(run);
  const auto a = docs_.write("a.md", tricky);
  // Kept in a subfolder so that the name sent, `sub/b.txt`, shows that the path below the base is
  // preserved and not just the file name.
  const auto b = docs_.write("sub/b.txt", "beta");
  // The records split across pieces: inside a line, between "\r" and "\n", inside "é".
  const std::string body =
      "data: {\"type\":\"start\",\"total\":2}\n\n"
      ": comment\nevent: x\ndata: {\"type\":\"progress\",\"file\":\"caf\xc3\xa9.md\",\"index\":1,\"rate\":2.5}\r\n"
      "data: {\"type\":\"progress\",\"index\":2}\r\n\r\n"
      "data:{\"type\":\"no-space\"}\n"
      "data: {\"index\":4}\n"
      "data: {\"type\":\"bad\",\"index\":-1}\n"
      "data: {\"type\":\"bad\",\"index\":\"5\"}\n"
      "data: [\"a\",\"b\",\"c\"]\n"
      "data: not json\n\n"
      "data: [\"done\",null,null,2,2,0,0,\"finished\"]\n\n"
      "data: {\"type\":\"cut-short\"}";
  const auto e_acute = body.find("\xc3\xa9");
  const auto cr = body.find("\r\n");
  // The cut at 10 falls inside the first line, and the one at `size() - 5` inside the last,
  // unfinished one. Reading a piece as if it were a whole line, or decoding it as UTF-8 on its
  // own, would lose or damage records.
  fake_.on("POST", "/ingest", Reply::stream(fakes::split_at(body, {10, cr + 1, e_acute + 1, body.size() - 5})));
  // The trailing slash on `baseDir` must not change the names sent. Only `chunkSize` is given, so
  // 256 is expected beside the default overlap of 100 and 40 workers.
  auto reply = run({{"corpusId", "corpus/1"},
                    {"filePaths", {a.string(), b.string()}},
                    {"baseDir", docs_.str() + "/"},
                    {"chunkSize", 256}});
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, "null");
  // Four records get through. Skipped without failing the command are the comment and event lines,
  // `data:` without its space, a record with no type, counts that are negative or text, an array
  // with text in the index position, text that is not JSON, and the last line, which never ends.
  // The second progress record has no blank line before it, so each line is a record by itself.
  EXPECT_EQ(progress(), (std::vector<std::string>{
                            R"({"type":"start","file":null,"index":null,"total":2,"uploaded":null,"errors":null,"skipped":null,"message":null,"rate":null})",
                            R"({"type":"progress","file":"café.md","index":1,"total":null,"uploaded":null,"errors":null,"skipped":null,"message":null,"rate":2.5})",
                            R"({"type":"progress","file":null,"index":2,"total":null,"uploaded":null,"errors":null,"skipped":null,"message":null,"rate":null})",
                            R"({"type":"done","file":null,"index":null,"total":2,"uploaded":2,"errors":0,"skipped":0,"message":"finished","rate":null})",
                        }));
  const auto sent = fake_.requests_to("POST", "/ingest");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer id-token");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  // Written as the JSON writer writes the same request.
  nlohmann::ordered_json expected;
  // `ordered_json` keeps the order of insertion where plain `json` sorts its keys, so `dump` can
  // be compared with the sent body byte for byte, escapes included.
  expected["corpus_id"] = "corpus/1";
  expected["files"] = {{{"name", "a.md"}, {"content", tricky}}, {{"name", "sub/b.txt"}, {"content", "beta"}}};
  expected["chunk_size"] = 256;
  expected["chunk_overlap"] = 100;
  expected["workers"] = 40;
  EXPECT_EQ(sent[0].body, expected.dump());
}

TEST_F(BulkUpload, AnEmptyListStillAsksAndSends) {
  gcloud("echo token; exit 1");  // a printed token counts whatever the status
  fake_.on("POST", "/ingest", Reply::stream({"data: {\"type\":\"done\"}\n\n"}));
  auto reply = run(args({}));
  ASSERT_TRUE(reply.ok) << reply.json;
  const auto sent = fake_.requests_to("POST", "/ingest");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer token");
  // Compared as parsed values, since this test is about the defaults: chunks of 512 with an
  // overlap of 100, and `files` sent as an empty array instead of being left out.
  EXPECT_EQ(json::parse(sent[0].body),
            json::parse(R"({"corpus_id":"corpus/1","files":[],"chunk_size":512,"chunk_overlap":100,"workers":40})"));
  EXPECT_EQ(progress(), (std::vector<std::string>{std::string(R"({"type":"done",)") + kAllNull + "}"}));
}

TEST_F(BulkUpload, FilesThatCannotBeReadStopEverythingBeforeGcloud) {
  // The script leaves a file named `ran` behind when it starts, so the file's absence at the end
  // proves that gcloud was never run for any of these refusals.
  gcloud("touch '" + bin_.str() + "/ran'; echo token");
  const auto good = docs_.write("good.md", "ok");
  const auto bad = docs_.write("bad.bin", std::string("\xff\xfe", 2));
  const std::string fifo = docs_.str() + "/pipe";
  // Opening a pipe that has no writer would block the reader, so it has to be refused by its file
  // type before being opened for reading.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The readable file comes first here and second in the next call: one bad file refuses the whole
  // list wherever it stands, and the message names that file.
  EXPECT_EQ(refused(args({good.string(), bad.string()})), "Read " + bad.string() + ": stream did not contain valid UTF-8");
  EXPECT_EQ(refused(args({fifo, good.string()})), "Read " + fifo + ": not a regular file");
  EXPECT_EQ(refused(args({docs_.str()})), "Read " + docs_.str() + ": not a regular file");
  EXPECT_EQ(refused(args({docs_.str() + "/missing"})), "Read " + docs_.str() + "/missing: No such file or directory");
  EXPECT_TRUE(refused({{"corpusId", "c"}, {"filePaths", {1}}, {"baseDir", "/"}}).starts_with("invalid args `filePaths`"));
  EXPECT_TRUE(refused({{"corpusId", "c"}, {"filePaths", json::array()}, {"baseDir", "/"}, {"chunkSize", -1}})
                  .starts_with("invalid args `chunkSize`"));
  EXPECT_FALSE(std::filesystem::exists(bin_.path() / "ran"));
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_TRUE(progress().empty());
}

TEST_F(BulkUpload, GcloudFailures) {
  fake_.on("POST", "/ingest", Reply::stream({"data: {\"type\":\"done\"}\n\n"}));
  // Blank output counts as no token. It is the missing token that matters and not the exit status,
  // as a printed token with the same status is accepted in the test above. The script's stderr is
  // not passed on in the message.
  gcloud("echo '   '; echo 'not signed in' >&2; exit 1");
  EXPECT_EQ(refused(args({})), "Failed to get GCP identity token. Run: gcloud auth login");
  auto quick = bulk_upload_settings();
  // Only the hung script gets this short limit, which is far below its 60 seconds of sleep.
  quick.gcloud_timeout = std::chrono::milliseconds(500);
  set_bulk_upload_settings(quick);
  // `exec` replaces the shell with `sleep`, so the process started is the one that hangs and
  // stopping it leaves no child behind.
  gcloud("exec sleep 60");
  const auto hung = refused(args({}));
  EXPECT_TRUE(hung.starts_with("gcloud auth error: ")) << hung;
  EXPECT_NE(hung.find("timed out"), std::string::npos) << hung;
  // A timeout must not be reported with the wording for a missing token, which would tell the user
  // to sign in again.
  EXPECT_EQ(hung.find("token"), std::string::npos) << hung;
  // Replaces PATH entirely, unlike `SetUp`, so a gcloud installed on the machine cannot be found.
  // This comes last because the scripts written above are out of reach from here on.
  env_.set("PATH", docs_.str());  // no gcloud anywhere
  EXPECT_TRUE(refused(args({})).starts_with("gcloud auth error: "));
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(BulkUpload, ServiceFailures) {
  auto settings = bulk_upload_settings();
  settings.ingest_address.reset();
  set_bulk_upload_settings(settings);
  EXPECT_EQ(refused(args({})), "Bulk upload request error: no ingestion service address is set");

  settings.ingest_address = fake_.base_url();
  set_bulk_upload_settings(settings);
  // The é occupies bytes 500 and 501, so cutting the body at 500 bytes would split it. The message
  // is expected to end after the 499 x's, leaving out the partial character.
  const std::string long_body = std::string(499, 'x') + "é" + std::string(1500, 'y');
  // The replies are used up in order, one for each of the next three calls. The third stream
  // breaks off inside its second record.
  fake_.on("POST", "/ingest",
           {Reply::text(403, long_body), Reply::text(599, ""),
            Reply::stream({"data: {\"type\":\"start\"}\n\n", "data: {\"type\":\"lost\""}).cut()});
  EXPECT_EQ(refused(args({})), "Bulk upload failed (403 Forbidden): " + std::string(499, 'x'));
  EXPECT_EQ(refused(args({})), "Bulk upload failed (599 <unknown status code>): ");
  EXPECT_TRUE(refused(args({})).starts_with("Stream error: "));
  // The identity token the request carried, echoed, is hidden.
  fake_.on("POST", "/ingest", Reply::text(401, "token id-token expired"));
  EXPECT_EQ(refused(args({})), "Bulk upload failed (401 Unauthorized): token *** expired");
  // Of all the calls above only the broken stream delivered a whole record. It was relayed before
  // the break and stays delivered although the command failed.
  EXPECT_EQ(progress(), (std::vector<std::string>{std::string(R"({"type":"start",)") + kAllNull + "}"}));

  settings.ingest_address = "http://127.0.0.1:1";
  set_bulk_upload_settings(settings);
  EXPECT_TRUE(refused(args({})).starts_with("Bulk upload request error: "));
}

}  // namespace
}  // namespace kestrune::commands::vertex_rag
