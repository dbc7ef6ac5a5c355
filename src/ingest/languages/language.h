#pragma once
// The languages the code graph knows, by file extension, with the names the graph stores.

#include <string_view>

namespace kestrune::ingest::languages {

enum class Language { Rust, TypeScript, JavaScript, Python, Zig, Go, C, Cpp, Swift, Unknown };

// Compared byte for byte: "RS" is no Rust extension, and the empty text is Unknown.
Language from_extension(std::string_view extension);
// "rust", "typescript", ..., "unknown".
std::string_view database_name(Language language);

// The part of a file name after its last ".": empty when the name has no ".", when its only "."
// is the first character (".bashrc") or when it is "..".
std::string_view extension_of(std::string_view file_name);

}  // namespace kestrune::ingest::languages
