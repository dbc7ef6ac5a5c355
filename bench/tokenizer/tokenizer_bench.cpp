// Loads a tokenizer definition file and, given a text file, encodes it and prints the token count;
// given a number of runs too, encodes it that many times and prints the count and the fastest
// run's milliseconds (the load not counted).
//   tokenizer_bench <tokenizer.json> [<text file> [<runs>]]

#include <chrono>
#include <cstdlib>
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
    std::cerr << "usage: tokenizer_bench <tokenizer.json> [<text file> [<runs>]]\n";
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
  const auto text = read_file(argv[2]);
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 0;
  double best = 0;
  std::size_t count = 0;
  for (int run = 0; run < std::max(runs, 1); ++run) {
    const auto start = std::chrono::steady_clock::now();
    auto ids = tokenizer->encode(text);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!ids) {
      std::cerr << ids.error() << "\n";
      return 1;
    }
    count = ids->size();
    if (run == 0 || took.count() < best) best = took.count();
  }
  std::cout << count;
  if (runs > 0) std::cout << " " << best;
  std::cout << "\n";
  return 0;
}
