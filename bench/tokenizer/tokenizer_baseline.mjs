// The npm reference doing what tokenizer_bench does: load a definition file and, given a text
// file, encode it without special tokens and print the token count. Run from
// tests/tokenizer/reference (where the package is installed).
//   node tokenizer_baseline.mjs <tokenizer.json> [<text file>]
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

// Resolved from the working folder, where the reference is installed.
const { Tokenizer } = createRequire(`${process.cwd()}/`)('@huggingface/tokenizers');

const [definitionPath, textPath] = process.argv.slice(2);
const tokenizer = new Tokenizer(JSON.parse(readFileSync(definitionPath, 'utf8')), {});
if (textPath === undefined) {
  console.log('loaded');
} else {
  console.log(tokenizer.encode(readFileSync(textPath, 'utf8'), { add_special_tokens: false }).ids.length);
}
