// The embedding and related-word commands' handlers.
#include "commands/embed/embed_command_table.h"
#include "commands/embed/embed_words.h"
#include "commands/embed/generate_embeddings.h"
#include "commands/embed/word_expansions.h"
#include "shell/bind.h"

namespace kestrune::commands::embed {
namespace {

struct GenerateEmbeddingsArgs {
  embeddings::EmbedRequest request;
};
inline auto describe(records::For<GenerateEmbeddingsArgs> r) {
  return r.record("GenerateEmbeddingsArgs", r.required("request", &GenerateEmbeddingsArgs::request));
}

struct EmbedWordsArgs {
  std::vector<std::string> words;
};
inline auto describe(records::For<EmbedWordsArgs> r) {
  return r.record("EmbedWordsArgs", r.required("words", &EmbedWordsArgs::words));
}

struct WordExpansionsArgs {
  std::string word;
  std::uint8_t count = 0;
};
inline auto describe(records::For<WordExpansionsArgs> r) {
  return r.record("WordExpansionsArgs", r.required("word", &WordExpansionsArgs::word),
                  r.required("count", &WordExpansionsArgs::count));
}

}  // namespace

const shell::Command generate_embeddings_command =
    shell::bind<[](const GenerateEmbeddingsArgs& args, state::AppState& state) {
      return generate_embeddings(args.request, state);
    }>;

const shell::Command embed_words_command = shell::bind<[](const EmbedWordsArgs& args, state::AppState& state) {
  return embed_words(args.words, state);
}>;

const shell::Command generate_word_expansions_command =
    shell::bind<[](const WordExpansionsArgs& args, state::AppState& state) {
      return generate_word_expansions(args.word, args.count, state);
    }>;

}  // namespace kestrune::commands::embed
