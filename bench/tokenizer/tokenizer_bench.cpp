// Loads a tokenizer definition file and, given a text file, encodes it and prints the token count.
//   tokenizer_bench <tokenizer.json> [<text file>]

#include <fstream>
#include <iostream>
#include <sstream>

#include "tokenizer/tokenizer.h"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: tokenizer_bench <tokenizer.json> [<text file>]\n";
    return 2;
  }
  auto tokenizer = kestrune::tokenizer::Tokenizer::from_json_text(read_file(argv[1]));
  if (!tokenizer) {
    std::cerr << tokenizer.error() << "\n";
    return 1;
  }
  if (argc < 3) {
    std::cout << tokenizer->vocab_size() << "\n";
    return 0;
  }
  auto ids = tokenizer->encode(read_file(argv[2]));
  if (!ids) {
    std::cerr << ids.error() << "\n";
    return 1;
  }
  std::cout << ids->size() << "\n";
  return 0;
}
