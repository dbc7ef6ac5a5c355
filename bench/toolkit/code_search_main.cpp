// One code search over a folder, printing every match as "file:line:column:match" (ripgrep's
// --no-heading -n --column -o form), so the two outputs can be compared line for line.
//   code_search_bench PATTERN FOLDER
#include <cstdio>
#include <string>

#include "tool_code_search/code_search.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: code_search_bench PATTERN FOLDER\n");
    return 2;
  }
  tool_code_search::CodeSearchInput input;
  input.pattern = argv[1];
  input.path = argv[2];
  input.max_results = static_cast<std::size_t>(-1);
  auto result = tool_code_search::CodeSearchTool::execute({.allowed_paths = {argv[2]}}, input);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().display().c_str());
    return 1;
  }
  std::string out;
  for (const auto& m : result->matches)
    out += m.file + ":" + std::to_string(m.line_number) + ":" + std::to_string(m.column) + ":" + m.matched_text + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fprintf(stderr, "%llu matches in %llu of %llu files\n", static_cast<unsigned long long>(result->total_matches),
               static_cast<unsigned long long>(result->files_matched),
               static_cast<unsigned long long>(result->files_searched));
  return 0;
}
