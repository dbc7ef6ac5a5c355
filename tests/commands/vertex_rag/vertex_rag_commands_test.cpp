// The retrieval corpus commands through the headless shell against a loopback stand-in of the
// maker's "/vertex/rag/" paths, and the chat's knowledge-base step through the installed
// retriever.
#include <gtest/gtest.h>

#include "app/rag_links.h"
#include "commands/area_shell.h"
#include "commands/chat/knowledge_context.h"
#include "commands/vertex_rag/vertex_rag.h"
#include "commands/vertex_rag/vertex_rag_command_table.h"
#include "fakes/fake_server.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::vertex_rag {
namespace {

using fakes::Reply;
using nlohmann::json;

// The refusal each command gives when no key is set, compared whole.
constexpr const char* kNoKey = "Trellion AI key (tai_) required for Vertex AI RAG";

class VertexRagCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = service_origin();
    // The origin is given with a trailing slash, while the fake expects paths with a single one,
    // so each test here also covers the joining of the two.
    set_service_origin(fake_.base_url() + "/");
    app_ = testing::make_area_shell({kCommands});
    // Each test starts with a key. The first one removes it to reach the refusals.
    app_.state->tai_api_key->set("tai_k");
  }
  void TearDown() override {
    // Waits before restoring the origin, so that no task still running sends its request to the
    // restored address.
    runtime::wait_idle();
    set_service_origin(saved_);
  }
  // The expectation does not stop the test: on a refusal it is recorded, and the error's JSON is
  // returned, which then fails the caller's comparison too.
  json ok(std::string_view command, json args = json::object()) {
    auto reply = app_.invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return json::parse(reply.json);
  }
  std::string refused(std::string_view command, json args = json::object()) {
    auto reply = app_.invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    return reply.ok ? "" : json::parse(reply.json).get<std::string>();
  }
  // `index` counts the requests of this method and path alone, in the order they arrived. One that
  // was never sent gives a null value, so the comparison fails without reading past the end.
  json body_of(std::string_view method, std::string_view path, std::size_t index = 0) {
    const auto sent = fake_.requests_to(method, path);
    return index < sent.size() ? json::parse(sent[index].body) : json();
  }

  fakes::FakeServer fake_;
  testing::AreaShell app_;
  std::string saved_;
};

TEST_F(VertexRagCommands, EveryCommandNeedsTheKeyAndWellTypedArguments) {
  app_.state->tai_api_key->set(std::nullopt);
  // Arguments that are complete and well typed, so the missing key is the only thing left to
  // refuse.
  const std::vector<std::pair<std::string, json>> complete = {
      {"rag_list_corpora", json::object()},
      {"rag_create_corpus", {{"displayName", "d"}}},
      {"rag_delete_corpus", {{"corpusId", "c"}}},
      {"rag_list_files", {{"corpusId", "c"}}},
      {"rag_upload_file", {{"corpusId", "c"}, {"filename", "f"}, {"content", "x"}}},
      {"rag_delete_file", {{"corpusId", "c"}, {"fileId", "f"}}},
      {"rag_retrieve", {{"corpusId", "c"}, {"query", "q"}}},
  };
  for (const auto& [command, args] : complete) EXPECT_EQ(refused(command, args), kNoKey) << command;
  // An empty key counts as set.
  app_.state->tai_api_key->set("");
  fake_.on("GET", "/vertex/rag/corpora", Reply::json(200, "{}"));
  EXPECT_EQ(ok("rag_list_corpora"), json::array());
  // The first request recorded is the one sent with the empty key, so the seven refusals before it
  // sent nothing.
  EXPECT_EQ(fake_.requests()[0].header("Authorization"), "Bearer");  // the blank goes with the empty key

  // Numbers are neither converted nor clamped: 4294967296 is one past the largest 32-bit value,
  // 2.5 is not whole, and texts such as `"0.5"` and `"true"` do not stand in for a number or a
  // boolean.
  const std::vector<std::pair<std::string, json>> bad = {
      {"rag_upload_file", {{"corpusId", "c"}, {"filename", "f"}, {"content", "x"}, {"chunkSize", -1}}},
      {"rag_upload_file", {{"corpusId", "c"}, {"filename", "f"}, {"content", "x"}, {"chunkSize", 2.5}}},
      {"rag_upload_file", {{"corpusId", "c"}, {"filename", "f"}, {"content", "x"}, {"chunkOverlap", 4294967296}}},
      {"rag_retrieve", {{"corpusId", "c"}, {"query", "q"}, {"topK", -3}}},
      {"rag_retrieve", {{"corpusId", "c"}, {"query", "q"}, {"similarityThreshold", "0.5"}}},
      {"rag_delete_corpus", {{"corpusId", "c"}, {"force", "true"}}},
      {"rag_create_corpus", {{"displayName", 5}}},
  };
  for (const auto& [command, args] : bad)
    EXPECT_TRUE(refused(command, args).starts_with("invalid args `")) << command << args;
  EXPECT_TRUE(refused("rag_delete_file", {{"corpusId", "c"}}).ends_with("command rag_delete_file missing required key fileId"));
  // Still the single request from the empty key: arguments are checked before anything is sent.
  EXPECT_EQ(fake_.requests().size(), 1u);
}

TEST_F(VertexRagCommands, CorporaAndFiles) {
  // Odd entries are kept and not dropped: a count given as the text `"4"` becomes null, and the
  // bare 7 becomes a corpus with an empty id and names. The list therefore keeps the length the
  // service sent.
  fake_.on("GET", "/vertex/rag/corpora",
           Reply::json(200, R"({"corpora":[{"id":"c1","name":"projects/p/ragCorpora/1","display_name":"Docs",
                                "rag_files_count":3,"create_time":"t"},{"id":"c2","rag_files_count":"4"},7]})"));
  EXPECT_EQ(ok("rag_list_corpora"), json::parse(R"([
      {"id":"c1","name":"projects/p/ragCorpora/1","displayName":"Docs","description":null,"ragFilesCount":3,"createTime":"t"},
      {"id":"c2","name":"","displayName":"","description":null,"ragFilesCount":null,"createTime":null},
      {"id":"","name":"","displayName":"","description":null,"ragFilesCount":null,"createTime":null}])"));
  EXPECT_EQ(fake_.requests()[0].header("Authorization"), "Bearer tai_k");

  // Two replies for two creations, in order. The command hands on the service's JSON unchanged, so
  // an unfinished operation and an empty object both come back as they are.
  fake_.on("POST", "/vertex/rag/corpora", {Reply::json(200, R"({"name":"op/1","done":false})"), Reply::json(200, "{}")});
  EXPECT_EQ(ok("rag_create_corpus", {{"displayName", "Docs"}, {"description", "mine"}}), json::parse(R"({"name":"op/1","done":false})"));
  EXPECT_EQ(ok("rag_create_corpus", {{"displayName", "Docs"}, {"description", nullptr}}), json::object());
  EXPECT_EQ(body_of("POST", "/vertex/rag/corpora", 0), json({{"display_name", "Docs"}, {"description", "mine"}}));
  // A null description is sent as an empty text, not as null and not left out.
  EXPECT_EQ(body_of("POST", "/vertex/rag/corpora", 1), json({{"display_name", "Docs"}, {"description", ""}}));

  // The slash in `a/b` must be sent as `%2F`, or the id would become two path segments and name
  // another resource. Neither reply has a body, which a delete has to accept.
  fake_.on("DELETE", "/vertex/rag/corpora/a%2Fb", {Reply::text(204, ""), Reply::text(200, "")});
  EXPECT_EQ(ok("rag_delete_corpus", {{"corpusId", "a/b"}}), "Corpus a/b deleted successfully.");
  EXPECT_EQ(ok("rag_delete_corpus", {{"corpusId", "a/b"}, {"force", true}}), "Corpus a/b deleted successfully.");
  // Both deletes are found under the same path, because the query is kept in `target` only.
  // Without `force` no query is sent at all, rather than `force=false`.
  const auto deletes = fake_.requests_to("DELETE", "/vertex/rag/corpora/a%2Fb");
  EXPECT_EQ(deletes[0].target, "/vertex/rag/corpora/a%2Fb");
  EXPECT_EQ(deletes[1].target, "/vertex/rag/corpora/a%2Fb?force=true");
  EXPECT_FALSE(deletes[0].header("Content-Type"));

  // A negative size is no valid count and becomes null. A missing display name is null for a file,
  // whereas for a corpus it is an empty text.
  fake_.on("GET", "/vertex/rag/corpora/a%2Fb/files",
           {Reply::json(200, R"({"files":[{"id":"f1","name":"n1","display_name":"Guide","size_bytes":12},
                                          {"id":"f2","size_bytes":-4,"create_time":"t"}]})"),
            Reply::json(404, R"({"error":"no corpus"})"), Reply::text(404, "Not here")});
  EXPECT_EQ(ok("rag_list_files", {{"corpusId", "a/b"}}), json::parse(R"([
      {"id":"f1","name":"n1","displayName":"Guide","description":null,"sizeBytes":12,"createTime":null},
      {"id":"f2","name":"","displayName":null,"description":null,"sizeBytes":null,"createTime":"t"}])"));
  // A refusal with a JSON body is shown with its status and that body. The third reply has the
  // same status but plain text, and since the body is parsed before the status is considered, it
  // ends as a parse error.
  EXPECT_EQ(refused("rag_list_files", {{"corpusId", "a/b"}}), R"(List files failed (404 Not Found): {"error":"no corpus"})");
  EXPECT_TRUE(refused("rag_list_files", {{"corpusId", "a/b"}}).starts_with("Parse error: "));

  // Four replies for the four uploads below, in order: a full answer, an empty object, an empty
  // body and a refusal.
  fake_.on("POST", "/vertex/rag/corpora/a%2Fb/files",
           {Reply::json(200, R"({"file_id":"f9","name":"projects/p/ragFiles/9","size_bytes":5,"display_name":"other"})"),
            Reply::json(200, "{}"), Reply::text(200, ""), Reply::json(400, R"({"error":"too long"})")});
  // The display name is the filename that was passed in, not the `other` the service answered, and
  // the id is taken from `file_id`.
  EXPECT_EQ(ok("rag_upload_file", {{"corpusId", "a/b"}, {"filename", "guide.md"}, {"content", "héllo"}}),
            json::parse(R"({"id":"f9","name":"projects/p/ragFiles/9","displayName":"guide.md","description":null,
                            "sizeBytes":5,"createTime":null})"));
  EXPECT_EQ(ok("rag_upload_file", {{"corpusId", "a/b"}, {"filename", "x.md"}, {"content", "x"}, {"chunkSize", 1000}}),
            json::parse(R"({"id":"","name":"","displayName":"x.md","description":null,"sizeBytes":null,"createTime":null})"));
  // An empty body differs from `{}`: the object gives a record with empty members, but no text at
  // all cannot be parsed and fails even under a 200.
  EXPECT_TRUE(refused("rag_upload_file", {{"corpusId", "a/b"}, {"filename", "x"}, {"content", "x"}}).starts_with("Parse error: "));
  EXPECT_EQ(refused("rag_upload_file", {{"corpusId", "a/b"}, {"filename", "x"}, {"content", "x"}, {"chunkOverlap", 7}}),
            R"(Upload failed (400 Bad Request): {"error":"too long"})");
  EXPECT_EQ(body_of("POST", "/vertex/rag/corpora/a%2Fb/files", 0),
            json({{"filename", "guide.md"}, {"content", "héllo"}, {"chunk_size", 512}, {"chunk_overlap", 100}}));
  // Giving one chunk setting leaves the other at its default: 1000 goes with the overlap of 100.
  // Index 3 below is the fourth upload, the one that was refused, whose body was sent all the
  // same.
  EXPECT_EQ(body_of("POST", "/vertex/rag/corpora/a%2Fb/files", 1)["chunk_size"], 1000);
  EXPECT_EQ(body_of("POST", "/vertex/rag/corpora/a%2Fb/files", 1)["chunk_overlap"], 100);
  EXPECT_EQ(body_of("POST", "/vertex/rag/corpora/a%2Fb/files", 3)["chunk_overlap"], 7);

  // The é takes bytes 300 and 301, so a cut at 300 bytes would split it. The message is expected
  // to stop after the 299 e's.
  const std::string long_body = std::string(299, 'e') + "é" + std::string(700, 'z');
  fake_.on("DELETE", "/vertex/rag/corpora/a%2Fb/files/f%2F9", {Reply::text(200, "ignored"), Reply::text(500, long_body)});
  // The confirmation is built from the ids as given, unescaped, and the body of a successful
  // delete is ignored.
  EXPECT_EQ(ok("rag_delete_file", {{"corpusId", "a/b"}, {"fileId", "f/9"}}), "File f/9 deleted from corpus a/b.");
  EXPECT_EQ(refused("rag_delete_file", {{"corpusId", "a/b"}, {"fileId", "f/9"}}),
            "Delete file failed (500 Internal Server Error): " + std::string(299, 'e'));
  fake_.on("DELETE", "/vertex/rag/corpora/c1", Reply::text(409, "has files"));
  EXPECT_EQ(refused("rag_delete_corpus", {{"corpusId", "c1"}}), "Delete corpus failed (409 Conflict): has files");
  // The service key the requests carried, echoed in a refusal, is hidden.
  fake_.on("DELETE", "/vertex/rag/corpora/c2", Reply::text(401, "Bearer tai_k revoked"));
  EXPECT_EQ(refused("rag_delete_corpus", {{"corpusId", "c2"}}), "Delete corpus failed (401 Unauthorized): Bearer *** revoked");
  fake_.on("GET", "/vertex/rag/corpora/c2/files", Reply::json(403, R"({"error":"tai_k has no access"})"));
  EXPECT_EQ(refused("rag_list_files", {{"corpusId", "c2"}}), R"(List files failed (403 Forbidden): {"error":"*** has no access"})");
}

// The service sends its status and headers, then half the body, then closes: the body's read is
// its own step. A JSON operation reads it as its parse; a delete that succeeded never reads it; a
// refused delete shows what it could read, here nothing.
TEST_F(VertexRagCommands, ABodyCutShortIsReadAtItsOwnStep) {
  // The first two rows below use these replies in turn. Both end as parse errors although one is a
  // 200 and the other a 404, because the body is read before the status is judged.
  fake_.on("GET", "/vertex/rag/corpora", {Reply::json(200, R"({"corpora":[{"id":"c1"}]})").cut(),
                                          Reply::json(404, R"({"error":"no such"})").cut()});
  fake_.on("GET", "/vertex/rag/corpora/c1/files", Reply::json(200, R"({"files":[{"id":"f1"}]})").cut());
  fake_.on("POST", "/vertex/rag/retrieve", Reply::json(200, R"({"contexts":[{"text":"t"}]})").cut());
  fake_.on("DELETE", "/vertex/rag/corpora/c1", Reply::text(200, "deleted, with a body").cut());
  fake_.on("DELETE", "/vertex/rag/corpora/c1/files/f1", Reply::text(500, "it went wrong here").cut());
  // `check` says how `answer` is compared: as the result of a success, as the start of an error,
  // or as the whole error. Parse errors use only the start, since what follows it is not fixed
  // here.
  struct Row {
    const char* command;
    json args;
    std::string answer;
    enum { kConfirms, kBeginsWith, kIs } check;
  };
  // The order matters for the two corpora rows, as each call takes the next queued reply. The last
  // row's text ends after the colon and blank because none of the cut body is shown.
  const Row rows[] = {
      {"rag_list_corpora", json::object(), "Parse error: ", Row::kBeginsWith},
      {"rag_list_corpora", json::object(), "Parse error: ", Row::kBeginsWith},
      {"rag_list_files", {{"corpusId", "c1"}}, "Parse error: ", Row::kBeginsWith},
      {"rag_retrieve", {{"corpusId", "c1"}, {"query", "q"}}, "Parse error: ", Row::kBeginsWith},
      {"rag_delete_corpus", {{"corpusId", "c1"}}, "Corpus c1 deleted successfully.", Row::kConfirms},
      {"rag_delete_file", {{"corpusId", "c1"}, {"fileId", "f1"}}, "Delete file failed (500 Internal Server Error): ",
       Row::kIs},
  };
  for (const auto& row : rows) {
    if (row.check == Row::kConfirms) {
      EXPECT_EQ(ok(row.command, row.args), row.answer) << row.command;
      continue;
    }
    const std::string error = refused(row.command, row.args);
    if (row.check == Row::kIs) EXPECT_EQ(error, row.answer) << row.command;
    else EXPECT_TRUE(error.starts_with(row.answer)) << row.command << ": " << error;
  }
}

// An error object under a 200 is the operation's failure, not an empty list, with the key it
// echoes hidden.
TEST_F(VertexRagCommands, AnErrorObjectUnderATwoHundredIsTheFailure) {
  const std::string said = R"({"error":{"code":401,"message":"key tai_k is not allowed"}})";
  fake_.on("GET", "/vertex/rag/corpora", Reply::json(200, said));
  // The text in `error` decides even though a valid, empty `files` list stands beside it.
  fake_.on("GET", "/vertex/rag/corpora/c1/files", Reply::json(200, R"({"error":"quota exceeded","files":[]})"));
  fake_.on("POST", "/vertex/rag/retrieve", Reply::json(200, said));
  // An error object is reduced to its `message`, while an error that is plain text, as for the
  // files, is shown whole. The status stays 200 OK, since that is what the service sent.
  EXPECT_EQ(refused("rag_list_corpora"), "List corpora failed (200 OK): key *** is not allowed");
  EXPECT_EQ(refused("rag_list_files", {{"corpusId", "c1"}}), "List files failed (200 OK): quota exceeded");
  EXPECT_EQ(refused("rag_retrieve", {{"corpusId", "c1"}, {"query", "q"}}),
            "Retrieve failed (200 OK): key *** is not allowed");
  // A null "error" beside the answer is no error.
  fake_.on("GET", "/vertex/rag/corpora", Reply::json(200, R"({"corpora":[],"error":null})"));
  EXPECT_EQ(ok("rag_list_corpora"), json::array());
  // The service's own refusal body, a "detail" text or its list of validation failures.
  fake_.on("GET", "/vertex/rag/corpora", Reply::json(200, R"({"detail":"Vertex AI credentials are not configured"})"));
  EXPECT_EQ(refused("rag_list_corpora"), "List corpora failed (200 OK): Vertex AI credentials are not configured");
  fake_.on("POST", "/vertex/rag/retrieve",
           Reply::json(200, R"({"detail":[{"type":"missing","loc":["body","query"],"msg":"Field required","input":{}}]})"));
  // For a list of validation failures only the entry's `msg` is shown, without its type or
  // location.
  EXPECT_EQ(refused("rag_retrieve", {{"corpusId", "c1"}, {"query", "q"}}), "Retrieve failed (200 OK): Field required");
  // A page where JSON was expected says its status, not what a parser made of it.
  fake_.on("GET", "/vertex/rag/corpora", Reply::text(200, "<html><body>Bad Gateway</body></html>", "text/html"));
  EXPECT_EQ(refused("rag_list_corpora"), "Parse error: 200 OK: the answer was not understood (an HTML page)");
  // JSON that is no object holds no answer: no empty list passes for one.
  for (const std::string body : {"[]", "null", "\"ok\"", "42"}) {
    // The reply is set anew in each round, so each call gets its own body. An empty object, by
    // contrast, is accepted as an empty list in the first test.
    fake_.on("GET", "/vertex/rag/corpora", Reply::json(200, body));
    EXPECT_EQ(refused("rag_list_corpora"), "Parse error: 200 OK: the answer was not understood (unexpected JSON)")
        << body;
  }
}

TEST_F(VertexRagCommands, RetrieveSendsItsDefaultsAndReadsContexts) {
  // A score that is text becomes null, and an entry that is no object becomes a context with empty
  // text. In the second reply `contexts` is an object instead of an array, which counts as no
  // results.
  fake_.on("POST", "/vertex/rag/retrieve",
           {Reply::json(200, R"({"contexts":[{"text":"alpha","score":1,"source_uri":"gs://b/a.md","source_name":"a.md"},
                                             {"score":"high"},"x"]})"),
            Reply::json(200, R"({"contexts":{}})"), Reply::json(200, "{}"), Reply::json(429, R"({"error":"slow"})")});
  EXPECT_EQ(ok("rag_retrieve", {{"corpusId", "c/1"}, {"query", "q"}}), json::parse(R"([
      {"text":"alpha","score":1.0,"sourceUri":"gs://b/a.md","sourceName":"a.md"},
      {"text":"","score":null,"sourceUri":null,"sourceName":null},
      {"text":"","score":null,"sourceUri":null,"sourceName":null}])"));
  // Zero is a given value and is sent as 0, not replaced by the default of 10, whereas the null in
  // the next call does mean the default.
  EXPECT_EQ(ok("rag_retrieve", {{"corpusId", "c"}, {"query", "q"}, {"topK", 0}, {"similarityThreshold", 1}}), json::array());
  EXPECT_EQ(ok("rag_retrieve", {{"corpusId", "c"}, {"query", "q"}, {"topK", nullptr}, {"similarityThreshold", 0.25}}),
            json::array());
  EXPECT_EQ(refused("rag_retrieve", {{"corpusId", "c"}, {"query", "q"}}),
            R"(Retrieve failed (429 Too Many Requests): {"error":"slow"})");
  const auto sent = fake_.requests_to("POST", "/vertex/rag/retrieve");
  // Compared as raw text, which fixes the order of the members and shows that an absent threshold
  // is left out altogether. In the next body the whole number 1 is written as 1.0, because the
  // threshold is a floating-point value.
  EXPECT_EQ(sent[0].body, R"({"corpus_id":"c/1","query":"q","top_k":10})");
  EXPECT_EQ(sent[1].body, R"({"corpus_id":"c","query":"q","top_k":0,"similarity_threshold":1.0})");
  EXPECT_EQ(json::parse(sent[2].body)["top_k"], 10);
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
}

TEST_F(VertexRagCommands, AChatWithALinkedCorpusRetrievesThroughTheService) {
  // Installs the link between the chat and the retrieval service. It is held outside the fixture,
  // so the test has to remove it at its end.
  app::connect_rag_retriever();
  fake_.on("POST", "/vertex/rag/retrieve",
           {Reply::json(200, R"({"contexts":[{"text":"alpha","score":0.8123,"source_name":"doc.pdf"}]})"),
            Reply::json(500, R"({"error":"down"})")});
  // The score 0.8123 is shown to three decimals as 0.812, and `source_name` labels the passage.
  EXPECT_EQ(chat::system_prompt_with_contexts("sys", {"c/1"}, "what?", fake_.base_url(), "tai_k"),
            "sys\n\nKNOWLEDGE BASE CONTEXT (from Vertex AI RAG — use this to ground your answer):\n"
            "--- doc.pdf (score: 0.812) ---\nalpha");
  // The failed retrieval yields no prompt at all, not the plain `sys` and not the error text, so
  // the caller must handle the empty result.
  EXPECT_EQ(chat::system_prompt_with_contexts("sys", {"c/1"}, "what?", fake_.base_url(), "tai_k"), std::nullopt);
  const auto sent = fake_.requests_to("POST", "/vertex/rag/retrieve");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tai_k");
  // The chat asks for 5 contexts, where the command's own default is 10.
  EXPECT_EQ(sent[0].body, R"({"corpus_id":"c/1","query":"what?","top_k":5})");
  // Clears the retriever so that later tests in the same process do not reach for this one.
  chat::set_rag_retriever({});
}

}  // namespace
}  // namespace kestrune::commands::vertex_rag
