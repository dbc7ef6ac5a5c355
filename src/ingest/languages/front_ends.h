#pragma once
// The eight front ends: each turns one parsed file into symbol and call records. They read only
// the tree and the text; a query that fails to compile, or lacks a capture the front end reads,
// is the file's error.

#include <expected>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "ingest/languages/parsed_records.h"

namespace kestrune::ingest::languages {

using FrontEndResult = std::expected<FrontEndOutput, std::string>;

namespace go {
FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code);
}
namespace rust {
FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code);
}
namespace python {
FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code);
}
namespace typescript {
FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code,
                     std::string_view language_name);
}
namespace zig {
FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code);
}
namespace c {
FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code);
}
namespace cpp {
FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code);
}
namespace swift {
FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code);
}

}  // namespace kestrune::ingest::languages
