// Reads a saved server-sent event stream in 64 KiB pieces through the image tool's stream reader and
// decodes the image it keeps, as one streamed partial-image answer is read.
// Usage: image_stream_bench STREAM_FILE
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/base64.h"
#include "tool_image_gen/image_gen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: image_stream_bench STREAM_FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  const std::string bytes = content.str();
  image_gen::openai::PartialImageReader reader;
  constexpr std::size_t kPiece = 64 * 1024;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) reader.feed(std::string_view(bytes).substr(at, kPiece));
  reader.finish();
  auto image = reader.take_image();
  if (!image) return 1;
  auto decoded = kestrune::base::base64_decode(*image);
  if (!decoded) return 1;
  std::printf("%zu\n", decoded->size());
  return 0;
}
