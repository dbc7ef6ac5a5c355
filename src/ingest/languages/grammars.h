#pragma once
// The grammar each language is parsed with (TypeScript's also for JavaScript, TSX and JSX).

#include <tree_sitter/api.h>

#include "ingest/languages/language.h"

namespace kestrune::ingest::languages {

// Null for Unknown.
const TSLanguage* grammar_for(Language language);

}  // namespace kestrune::ingest::languages
