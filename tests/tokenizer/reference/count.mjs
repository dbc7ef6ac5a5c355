// Prints, as one JSON list, the token count of each text of a JSON list file under a definition
// file, without special tokens: the reference our own counts are checked against.
//   node count.mjs <tokenizer.json> <texts.json>
import { readFileSync } from 'node:fs';

import { Tokenizer } from '@huggingface/tokenizers';

const [definitionPath, textsPath] = process.argv.slice(2);
const tokenizer = new Tokenizer(JSON.parse(readFileSync(definitionPath, 'utf8')), {});
const texts = JSON.parse(readFileSync(textsPath, 'utf8'));
const counts = texts.map((text) => tokenizer.encode(text, { add_special_tokens: false }).ids.length);
process.stdout.write(JSON.stringify(counts));
