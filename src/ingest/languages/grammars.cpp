/*
 * Maps each language to its tree-sitter grammar, whose entry points are C symbols and so are
 * declared by hand with C linkage.
 */
#include "ingest/languages/grammars.h"

extern "C" {
const TSLanguage* tree_sitter_rust(void);
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_zig(void);
const TSLanguage* tree_sitter_go(void);
const TSLanguage* tree_sitter_c(void);
const TSLanguage* tree_sitter_cpp(void);
const TSLanguage* tree_sitter_swift(void);
}

namespace kestrune::ingest::languages {

const TSLanguage* grammar_for(Language language) {
  switch (language) {
    case Language::Rust: return tree_sitter_rust();
    case Language::TypeScript:
    // JavaScript shares the TypeScript grammar, so both produce the same node kinds.
    case Language::JavaScript: return tree_sitter_typescript();
    case Language::Python: return tree_sitter_python();
    case Language::Zig: return tree_sitter_zig();
    case Language::Go: return tree_sitter_go();
    case Language::C: return tree_sitter_c();
    case Language::Cpp: return tree_sitter_cpp();
    case Language::Swift: return tree_sitter_swift();
    // Listed in place of a default, so a compiler that checks enum switches can report a language
    // added without a grammar.
    case Language::Unknown: break;
  }
  return nullptr;
}

}  // namespace kestrune::ingest::languages
