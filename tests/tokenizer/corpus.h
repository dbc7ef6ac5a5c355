/*
 * Builds the same list of strings on each call: short literals first, then three long texts made
 * in loops. The reference comparison writes the list out as JSON for the other implementation and
 * encodes it here as well, pairing the results by index, so the order must stay the same within a
 * run.
 */
#pragma once
// Texts that exercise every step of a tokenizer: code, prose, emoji, mixed scripts, runs of
// spaces, long words, numbers and added tokens among words.

#include <string>
#include <vector>

namespace kestrune::tokenizer::testing {

inline std::vector<std::string> tokenizer_corpus() {
  std::vector<std::string> texts = {
      "",
      "Hello world",
      "hello   world",
      " the cat sat on the mat.",
      "The Quick Brown Fox Jumps Over The Lazy Dog!",
      "int main(int argc, char** argv) {\n  return argc > 1 ? 0 : -1;\n}\n",
      "def f(x):\n\tif x >= 10:\n\t\treturn x ** 2  # square\n    return None\n",
      "const url = `https://example.com/a-b_c?d=1&e=2`; // it's fine, isn't it? We'll see. They'd've",
      "Numbers: 1234567890, 3.14159, -42, 1e10, 0x1F",
      "naïve café résumé Ångström Über straße",
      "emoji 😀😃😄 👨‍👩‍👧‍👦 🇫🇷 ✨ done",
      "日本語のテキストと中文混合文本，还有한국어 텍스트。",
      "Русский текст и ελληνικά και العربية و עברית",
      "                                                    many spaces",
      "tabs\t\t\tand\n\n\nnewlines\r\n\r\nand   \n  mixed   ",
      "-- dashes - and a-b-c split-by-hyphens --",
      "<|end|>after special<|end|><|end|> and [X] added [X]tokens",
      "<s> bos </s>eos <s></s> the world",
      "ＦＵＬＬＷＩＤＴＨ ｔｅｘｔ ① ﬁ ligature",
      "Mixed123Numbers456and7letters 12 123 1234",
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
  };
  // One word of 3002 bytes whose end differs from its long run.
  texts.push_back(std::string(3000, 'x') + "yz");
  std::string unbroken;
  // 400 times 11 letters gives 4400 bytes without a space.
  for (int i = 0; i < 400; ++i) unbroken += "thecatworld";
  texts.push_back(unbroken);
  std::string words;
  // A newline replaces the space before every seventh word, beginning with the first. The
  // std::string around "word" is needed, as two character pointers cannot be added.
  for (int i = 0; i < 300; ++i) words += (i % 7 == 0 ? "\n" : " ") + std::string("word") + std::to_string(i % 13);
  texts.push_back(words);
  return texts;
}

}  // namespace kestrune::tokenizer::testing
