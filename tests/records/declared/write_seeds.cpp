// Writes fuzzing seeds for every declared type into the folder given:
// `kestrune_write_declared_seeds <folder>`: every round of its values, in the object and the array
// form. Each seed's first line names its type, as the fuzzer reads it.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "records/declared/declared_types.h"
#include "records/declared/value_maker.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace kestrune::records::testing;
  if (argc != 2) {
    std::cerr << "usage: kestrune_write_declared_seeds <folder>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
  if (error) {
    std::cerr << "kestrune_write_declared_seeds: cannot make " << folder << ": " << error.message() << '\n';
    return 1;
  }
  std::size_t index = 0;
  for (const auto& type : declared_types()) {
    ++index;  // declarations may share a name
    for (std::size_t round = 0; round < rounds_for(*type.ops); ++round) {
      for (auto form : {RecordForm::object, RecordForm::array}) {
        const std::string name = std::to_string(index) + "-" + std::string(type.name) + "-" + std::to_string(round) +
                                 (form == RecordForm::array ? "-array" : "");
        std::ofstream out(folder / name, std::ios::binary);
        out << type.name << '\n' << make_value(*type.ops, form, round).dump();
        if (!out.flush()) {
          std::cerr << "kestrune_write_declared_seeds: cannot write " << (folder / name) << '\n';
          return 1;
        }
      }
    }
  }
  return 0;
}
