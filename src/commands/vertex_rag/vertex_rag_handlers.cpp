// The retrieval corpus commands' handlers: each takes its arguments, then the maker's key (none:
// nothing is sent), and runs one operation.
#include "commands/vertex_rag/bulk_upload.h"
#include "commands/vertex_rag/ingest_address.h"
#include "commands/vertex_rag/vertex_rag.h"
#include "commands/vertex_rag/vertex_rag_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::vertex_rag {
namespace {

// Each argument struct is paired with a describe overload below it, which lists the fields the
// caller may send.
struct CreateCorpusArgs {
  std::string display_name;
  // Absent and empty end up the same: the command passes value_or("") on to create_corpus.
  std::optional<std::string> description;
};
// The overloads differ only in the tag type For<...>, which is how the right one is picked for a
// struct. The strings are the caller's field names in camelCase, so displayName fills
// display_name; renaming a member leaves the caller's side unchanged, renaming a string does not.
inline auto describe(records::For<CreateCorpusArgs> r) {
  return r.record("RagCreateCorpusArgs", r.required("displayName", &CreateCorpusArgs::display_name),
                  r.optional("description", &CreateCorpusArgs::description));
}

struct DeleteCorpusArgs {
  std::string corpus_id;
  // Absent counts as false, so a delete is forced only when the caller says so.
  std::optional<bool> force;
};
inline auto describe(records::For<DeleteCorpusArgs> r) {
  return r.record("RagDeleteCorpusArgs", r.required("corpusId", &DeleteCorpusArgs::corpus_id),
                  r.optional("force", &DeleteCorpusArgs::force));
}

struct CorpusArgs {
  std::string corpus_id;
};
inline auto describe(records::For<CorpusArgs> r) {
  return r.record("RagCorpusIdArgs", r.required("corpusId", &CorpusArgs::corpus_id));
}

struct UploadFileArgs {
  std::string corpus_id;
  std::string filename;
  // The file's content travels in the call itself; no path is read here.
  std::string content;
  // Both chunk settings are handed to upload_file still optional, so no default is chosen at this
  // level.
  std::optional<std::uint32_t> chunk_size;
  std::optional<std::uint32_t> chunk_overlap;
};
inline auto describe(records::For<UploadFileArgs> r) {
  using R = UploadFileArgs;
  return r.record("RagUploadFileArgs", r.required("corpusId", &R::corpus_id), r.required("filename", &R::filename),
                  r.required("content", &R::content), r.optional("chunkSize", &R::chunk_size),
                  r.optional("chunkOverlap", &R::chunk_overlap));
}

struct DeleteFileArgs {
  std::string corpus_id;
  std::string file_id;
};
inline auto describe(records::For<DeleteFileArgs> r) {
  return r.record("RagDeleteFileArgs", r.required("corpusId", &DeleteFileArgs::corpus_id),
                  r.required("fileId", &DeleteFileArgs::file_id));
}

struct RetrieveArgs {
  std::string corpus_id;
  std::string query;
  // As with the chunk settings, an absent limit or threshold reaches retrieve as absent rather
  // than as a number.
  std::optional<std::uint32_t> top_k;
  std::optional<double> similarity_threshold;
};
inline auto describe(records::For<RetrieveArgs> r) {
  using R = RetrieveArgs;
  return r.record("RagRetrieveArgs", r.required("corpusId", &R::corpus_id), r.required("query", &R::query),
                  r.optional("topK", &R::top_k), r.optional("similarityThreshold", &R::similarity_threshold));
}

// The operation with the key and origin, or the key-required text.
template <class F>
auto with_key(const state::AppState& state, F&& run) -> decltype(run(std::declval<const ServiceKey&>())) {
  auto access = service_key(state);
  // The return type is taken from run, so each operation passed in must return an expected type
  // that this error converts to. On this path run is not called at all.
  if (!access) return std::unexpected(access.error());
  // The key lives in this frame and run sees it by reference, so a callback must not keep that
  // reference past its own return.
  return run(*access);
}

}  // namespace

// The lambda given to bind is a template argument and so cannot capture; the state has to come in
// as a parameter. With no argument struct in the signature, this command takes no payload.
const shell::Command rag_list_corpora_command = shell::bind<[](state::AppState& state) {
  return with_key(state, [](const ServiceKey& k) { return list_corpora(k.key, k.origin); });
}>;
const shell::Command rag_create_corpus_command =
    shell::bind<[](const CreateCorpusArgs& args, state::AppState& state) {
      // Capturing args by reference is fine because with_key calls the lambda before it returns.
      return with_key(state, [&](const ServiceKey& k) {
        return create_corpus(k.key, k.origin, args.display_name, args.description.value_or(""));
      });
    }>;
const shell::Command rag_delete_corpus_command =
    shell::bind<[](const DeleteCorpusArgs& args, state::AppState& state) {
      return with_key(state, [&](const ServiceKey& k) {
        return delete_corpus(k.key, k.origin, args.corpus_id, args.force.value_or(false));
      });
    }>;
const shell::Command rag_list_files_command = shell::bind<[](const CorpusArgs& args, state::AppState& state) {
  return with_key(state, [&](const ServiceKey& k) { return list_files(k.key, k.origin, args.corpus_id); });
}>;
const shell::Command rag_upload_file_command =
    shell::bind<[](const UploadFileArgs& args, state::AppState& state) {
      return with_key(state, [&](const ServiceKey& k) {
        return upload_file(k.key, k.origin, args.corpus_id, args.filename, args.content, args.chunk_size,
                           args.chunk_overlap);
      });
    }>;
const shell::Command rag_delete_file_command =
    shell::bind<[](const DeleteFileArgs& args, state::AppState& state) {
      return with_key(state,
                      [&](const ServiceKey& k) { return delete_file(k.key, k.origin, args.corpus_id, args.file_id); });
    }>;
const shell::Command rag_retrieve_command = shell::bind<[](const RetrieveArgs& args, state::AppState& state) {
  return with_key(state, [&](const ServiceKey& k) {
    return retrieve(k.key, k.origin, args.corpus_id, args.query, args.top_k, args.similarity_threshold);
  });
}>;
// The bulk upload does not go through with_key: it gets the app handle instead of the state, and a
// missing key is not caught at this level. The two ingest address commands below skip with_key
// too.
const shell::Command rag_bulk_upload_command =
    shell::bind<[](const BulkUploadArgs& args, shell::AppHandle& app) { return rag_bulk_upload(args, app); }>;
const shell::Command rag_get_ingest_address_command = shell::bind<[] { return rag_get_ingest_address(); }>;
// The IngestAddress record is itself the payload, so its own description sets the field names.
const shell::Command rag_set_ingest_address_command =
    shell::bind<[](const IngestAddress& args, shell::AppHandle& app) { return rag_set_ingest_address(args, app); }>;

}  // namespace kestrune::commands::vertex_rag
