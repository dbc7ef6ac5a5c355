// Writes the page's command and event types from their tables: `kestrune_write_command_types <file.ts>`.
// The file is replaced only when its text changes, so an unchanged build leaves it untouched.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "app/command_table.h"
#include "app/command_types/typescript_writer.h"
#include "app/event_table.h"

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::cerr << "usage: kestrune_write_command_types <file.ts>\n";
    return 2;
  }
  auto text = kestrune::app::command_types::typescript_declarations(kestrune::app::command_table(),
                                                                          kestrune::app::event_table());
  if (!text) {
    std::cerr << "kestrune_write_command_types: " << text.error() << '\n';
    return 1;
  }
  const fs::path target = argv[1];
  if (fs::exists(target) && read_file(target) == *text) return 0;

  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  // Written beside the target and renamed over it, so a reader never sees half a file.
  const fs::path partial = target.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << *text;
    if (!out.flush()) {
      std::cerr << "kestrune_write_command_types: cannot write " << partial << '\n';
      return 1;
    }
  }
  fs::rename(partial, target, error);
  if (error) {
    std::cerr << "kestrune_write_command_types: cannot replace " << target << ": " << error.message() << '\n';
    return 1;
  }
  return 0;
}
