// The token count commands' handlers, counting with the process-wide tokenizers.
#include "commands/tokenizer/token_counts.h"
#include "commands/tokenizer/tokenizer_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::tokenizer {
namespace {

// An absent model is passed on as it is; count_tokens chooses the default, so the handlers hold no
// tokenizer name of their own.
struct TextArgs {
  std::string text;
  std::optional<std::string> model;
};
inline auto describe(records::For<TextArgs> r) {
  // The record name given here differs from the type's name, as in the other argument records
  // below.
  return r.record("CountTokensArgs", r.required("text", &TextArgs::text), r.optional("model", &TextArgs::model));
}

struct FileArgs {
  std::string path;
  std::optional<std::string> model;
};
inline auto describe(records::For<FileArgs> r) {
  return r.record("CountTokensFileArgs", r.required("path", &FileArgs::path), r.optional("model", &FileArgs::model));
}

// One model serves the whole batch; a text cannot choose its own.
struct BatchArgs {
  std::vector<std::string> texts;
  std::optional<std::string> model;
};
inline auto describe(records::For<BatchArgs> r) {
  return r.record("CountTokensBatchArgs", r.required("texts", &BatchArgs::texts),
                  r.optional("model", &BatchArgs::model));
}

// Has no model member, since the text is counted under each loaded tokenizer.
struct AllModelsArgs {
  std::string text;
};
inline auto describe(records::For<AllModelsArgs> r) {
  return r.record("CountTokensAllModelsArgs", r.required("text", &AllModelsArgs::text));
}

}  // namespace

// The first call of process_tokenizers() in the process reads the definition files, so whichever
// command comes first waits for that load. Later calls reuse the same registry.
const shell::Command count_tokens_command = shell::bind<[](const TextArgs& args) {
  return count_tokens(process_tokenizers(), args.text, args.model);
}>;
const shell::Command count_tokens_file_command = shell::bind<[](const FileArgs& args) {
  return count_tokens_file(process_tokenizers(), args.path, args.model);
}>;
const shell::Command count_tokens_batch_command = shell::bind<[](const BatchArgs& args) {
  return count_tokens_batch(process_tokenizers(), args.texts, args.model);
}>;
const shell::Command count_tokens_all_models_command = shell::bind<[](const AllModelsArgs& args) {
  return count_tokens_all_models(process_tokenizers(), args.text);
}>;
// Returns a plain list and has no error path: when no tokenizer loaded, the list is empty.
const shell::Command list_tokenizers_command = shell::bind<[] { return list_tokenizers(process_tokenizers()); }>;

}  // namespace kestrune::commands::tokenizer
