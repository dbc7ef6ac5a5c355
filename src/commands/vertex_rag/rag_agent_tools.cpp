/*
 * Runs one tool call by name and returns plain text for the model, for failures as well as
 * results. The handler takes the key from the application state and the origin from the service
 * setting, then passes both to the dispatcher. A branch there checks its required arguments first,
 * then asks for the key, then makes its request and words the answer. Uploads go file by file
 * through a helper whose flag sorts the lines into successes and errors.
 */
#include "commands/vertex_rag/rag_agent_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/utf8.h"
#include "tools/confined_path.h"
#include "commands/vertex_rag/vertex_rag.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace rag = commands::vertex_rag;

// The maker's key and the service origin the tool was given.
struct RagAccess {
  std::string key;
  // Expected without a trailing "/", since request paths are joined on with one.
  std::string base_url;
};

// The limit is inclusive: a file of 1048576 bytes is sent, one of 1048577 is refused.
constexpr std::size_t kMaxUploadBytes = 1048576;

// A value of another JSON type counts as absent, while an empty string is returned as it is.
std::optional<std::string> optional_text_of(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}
// Takes integers as well as fractions, so both 1 and 0.5 are accepted; the text "0.5" counts as
// absent.
std::optional<double> number_of(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}
// A JSON integer written without a minus sign, fraction or exponent.
std::optional<std::uint64_t> whole_count(const nlohmann::json& arguments, std::string_view key) {
  if (!arguments.is_object()) return std::nullopt;
  const auto found = arguments.find(key);
  if (found == arguments.end() || !found->is_number_integer()) return std::nullopt;
  // Parsed JSON holds non-negative integers as unsigned, but a value built in code from an int is
  // signed, so its sign is looked at here. The conversion below would turn -1 into a huge count.
  if (!found->is_number_unsigned() && found->get<std::int64_t>() < 0) return std::nullopt;
  return found->get<std::uint64_t>();
}
// Missing, not a string and empty all give the same answer, so a branch needs one check and one
// message. A string of blanks still passes.
std::optional<std::string> required(const nlohmann::json& arguments, std::string_view key) {
  auto text = optional_text_of(arguments, key);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// Four decimals, so 0.91237 becomes "0.9124". snprintf cuts a number too long for the buffer
// instead of writing past it.
std::string fixed4(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", value);
  return buffer;
}

// Gives "notes.txt" for "docs/notes.txt". A path ending in "/" has an empty last component, so the
// path itself is returned and the name sent is not empty.
std::string last_component(const std::string& path) {
  const auto name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

// Handles one file and returns its line of the report. `ok` is cleared at the start and set just
// before the successful return, so every early return counts as a failure. The lines name the path
// as the model gave it, not the resolved one.
std::string upload_line(const RagAccess& access, const std::string& corpus_id, const std::string& path,
                        const std::string& sandbox_path, std::optional<std::uint32_t> chunk_size,
                        std::optional<std::uint32_t> chunk_overlap, bool& ok) {
  ok = false;
  auto resolved = outbound_file_path(path, sandbox_path);
  if (!resolved) return path + ": " + resolved.error();
  std::ifstream in(*resolved, std::ios::binary);
  std::ostringstream content;
  // An empty file sets the fail bit on `content`, not on `in`, so it passes the check below and is
  // uploaded with empty content.
  if (in) content << in.rdbuf();
  if (!in || in.bad()) return path + ": read error \u2014 " + std::error_code(errno, std::generic_category()).message();
  auto text = std::move(content).str();
  // The text becomes a JSON string in the request, and the JSON library throws when it writes out
  // invalid UTF-8. This check also comes before the size check, so a large binary file is reported
  // as not being UTF-8.
  if (!base::is_valid_utf8(text)) return path + ": read error \u2014 stream did not contain valid UTF-8";
  if (text.size() > kMaxUploadBytes) {
    return path + ": too large (" + std::to_string(text.size()) + " bytes, max 1MB)";
  }
  // Chunk values that are absent stay absent here; upload_file puts in its own defaults.
  auto uploaded = rag::upload_file(access.key, access.base_url, corpus_id, last_component(path), text, chunk_size, chunk_overlap);
  if (!uploaded) return path + ": " + uploaded.error();
  ok = true;
  return path + " \u2192 uploaded (id: " + uploaded->id + ")";
}

}  // namespace


std::string rag_tool(std::string_view name, const nlohmann::json& arguments, const std::optional<std::string>& key,
                     const std::string& base_url, const std::string& sandbox_path) {
  // Called after the argument checks in a branch, so a missing argument is reported even when no
  // key is set. An empty key counts as present, since the test is for a value and not for its
  // length.
  const auto access = [&]() -> std::expected<RagAccess, std::string> {
    if (!key) return std::unexpected("Error: " + rag::key_required_text());
    return RagAccess{*key, base_url};
  };
  if (name == "rag_retrieve") {
    const auto corpus_id = required(arguments, "corpus_id");
    if (!corpus_id) return "Error: corpus_id is required";
    const auto query = required(arguments, "query");
    if (!query) return "Error: query is required";
    std::optional<std::uint32_t> top_k;
    // The cap comes before the narrowing to 32 bits, so a huge number cannot wrap round to a small
    // one: 50 becomes 20, and 4294967297 becomes 20 rather than 1. An absent value stays absent,
    // and retrieve then asks for 10.
    if (const auto asked = whole_count(arguments, "top_k")) top_k = static_cast<std::uint32_t>(std::min<std::uint64_t>(*asked, 20));
    const auto threshold = number_of(arguments, "similarity_threshold");
    auto granted = access();
    if (!granted) return granted.error();
    auto contexts = rag::retrieve(granted->key, granted->base_url, *corpus_id, *query, top_k, threshold);
    if (!contexts) return "Error retrieving contexts: " + contexts.error();
    if (contexts->empty()) return "No relevant contexts found for query: \"" + *query + "\"";
    std::string out = std::to_string(contexts->size()) + " results for \"" + *query + "\":\n\n";
    // Results keep the order of the answer and are numbered from 1. The score and source lines are
    // left out when the service gave none.
    for (std::size_t i = 0; i < contexts->size(); ++i) {
      const auto& context = (*contexts)[i];
      out += "--- Result " + std::to_string(i + 1) + " ---\n";
      if (context.score) out += "Score: " + fixed4(*context.score) + "\n";
      if (context.source_name) out += "Source: " + *context.source_name + "\n";
      out += context.text + "\n\n";
    }
    return out;
  }
  if (name == "rag_list_files") {
    const auto corpus_id = required(arguments, "corpus_id");
    if (!corpus_id) return "Error: corpus_id is required";
    auto granted = access();
    if (!granted) return granted.error();
    auto files = rag::list_files(granted->key, granted->base_url, *corpus_id);
    if (!files) return "Error listing files: " + files.error();
    if (files->empty()) return "No files in corpus " + *corpus_id + ".";
    std::string out = std::to_string(files->size()) + " files in corpus " + *corpus_id + ":\n\n";
    for (const auto& file : *files) {
      // A file without a display name is shown by its `name`, and one without a usable size as 0
      // bytes.
      out += "- ID: " + file.id + "\n  Name: " + file.display_name.value_or(file.name) +
             "\n  Size: " + std::to_string(file.size_bytes.value_or(0)) + " bytes\n\n";
    }
    return out;
  }
  if (name == "rag_upload_file") {
    const auto corpus_id = required(arguments, "corpus_id");
    if (!corpus_id) return "Error: corpus_id is required";
    std::vector<std::string> paths;
    // On a const JSON object, [] with a missing key is undefined behaviour, so contains() has to
    // come first.
    if (arguments.is_object() && arguments.contains("files") && arguments["files"].is_array()) {
      for (const auto& item : arguments["files"]) {
        if (item.is_string()) paths.push_back(item.get<std::string>());
      }
    }
    if (paths.empty()) return "Error: files array is required (file paths relative to project root)";
    // More than five paths refuse the whole call before anything is sent. Items that are not
    // strings were dropped above and do not count towards the limit.
    if (paths.size() > 5) return "Error: max 5 files per call";
    const auto narrow = [](std::optional<std::uint64_t> value) -> std::optional<std::uint32_t> {
      if (!value) return std::nullopt;
      return static_cast<std::uint32_t>(*value);
    };
    const auto chunk_size = narrow(whole_count(arguments, "chunk_size"));
    const auto chunk_overlap = narrow(whole_count(arguments, "chunk_overlap"));
    auto granted = access();
    if (!granted) return granted.error();
    std::vector<std::string> uploaded;
    std::vector<std::string> failed;
    // Files go up one after another, and a failure does not stop the ones after it. With three
    // paths of which the second fails, the report lists two uploads and then one error.
    for (const auto& path : paths) {
      bool ok = false;
      auto line = upload_line(*granted, *corpus_id, path, sandbox_path, chunk_size, chunk_overlap, ok);
      (ok ? uploaded : failed).push_back(std::move(line));
    }
    std::string out;
    if (!uploaded.empty()) {
      out += "Uploaded " + std::to_string(uploaded.size()) + " file(s) to corpus " + *corpus_id + ":\n";
      for (const auto& line : uploaded) out += "  " + line + "\n";
    }
    if (!failed.empty()) {
      out += "\n" + std::to_string(failed.size()) + " error(s):\n";
      for (const auto& line : failed) out += "  " + line + "\n";
    }
    return out;
  }
  if (name == "rag_list_corpora") {
    auto granted = access();
    if (!granted) return granted.error();
    auto corpora = rag::list_corpora(granted->key, granted->base_url);
    if (!corpora) return "Error listing corpora: " + corpora.error();
    if (corpora->empty()) return "No RAG corpora found. Use rag_create_corpus to create one.";
    std::string out = std::to_string(corpora->size()) + " RAG corpora:\n\n";
    for (const auto& corpus : *corpora) {
      out += "- ID: " + corpus.id + "\n  Name: " + corpus.display_name +
             "\n  Files: " + std::to_string(corpus.rag_files_count.value_or(0)) +
             "\n  Created: " + corpus.create_time.value_or("unknown") + "\n\n";
    }
    return out;
  }
  if (name == "rag_create_corpus") {
    const auto display_name = required(arguments, "display_name");
    if (!display_name) return "Error: display_name is required for rag_create_corpus";
    // The description is optional: when it is absent or not a string, an empty one is sent.
    const auto description = optional_text_of(arguments, "description").value_or("");
    auto granted = access();
    if (!granted) return granted.error();
    auto created = rag::create_corpus(granted->key, granted->base_url, *display_name, description);
    if (!created) return "Error creating RAG corpus: " + created.error();
    // The resource name is looked for at metadata.ragCorpus.name, then at a top-level "name";
    // "pending" stays when neither is a string. Each level is checked before the next is opened,
    // because the shape of the answer is not known in advance.
    std::string resource = "pending";
    const auto& answer = *created;
    if (answer.is_object() && answer.contains("metadata") && answer["metadata"].is_object() &&
        answer["metadata"].contains("ragCorpus") && answer["metadata"]["ragCorpus"].is_object() &&
        answer["metadata"]["ragCorpus"].contains("name") && answer["metadata"]["ragCorpus"]["name"].is_string()) {
      resource = answer["metadata"]["ragCorpus"]["name"].get<std::string>();
    } else if (auto top = optional_text_of(answer, "name")) {
      resource = *top;
    }
    return "RAG corpus creation initiated.\n- Name: " + *display_name + "\n- Resource: " + resource +
           "\nNote: Corpus creation is async. Use rag_list_corpora to check when it's ready.";
  }
  if (name == "rag_delete_corpus") {
    const auto corpus_id = required(arguments, "corpus_id");
    if (!corpus_id) return "Error: corpus_id is required";
    // Just the JSON value true forces the delete. The text "true" and the number 1 compare unequal
    // to it and leave force off.
    const bool force = arguments.is_object() && arguments.contains("force") && arguments["force"] == true;
    auto granted = access();
    if (!granted) return granted.error();
    auto deleted = rag::delete_corpus(granted->key, granted->base_url, *corpus_id, force);
    if (!deleted) return "Error deleting corpus: " + deleted.error();
    return *deleted;
  }
  return tools::unknown_tool_text(name);
}

std::string rag_tool_handler(std::string_view name, const nlohmann::json& arguments,
                             const tools::ToolCallContext& context) {
  // Both the application and its state may be absent. The key then stays unset, and the tools that
  // need it answer with the key-required text.
  const auto state = context.app ? context.app->state<state::AppState>() : nullptr;
  std::optional<std::string> key;
  if (state && state->tai_api_key) key = state->tai_api_key->get();
  return rag_tool(name, arguments, key, rag::service_origin(), context.sandbox_path);
}

}  // namespace kestrune::commands::agent::executor_tools
