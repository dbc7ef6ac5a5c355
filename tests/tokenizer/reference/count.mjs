// Prints, as one JSON list, the token count of each text of a JSON list file under a definition
// file, without special tokens, as the format's own library (its npm binding) counts them: the
// reference our own counts are checked against.
//   node count.mjs <tokenizer.json> <texts.json>
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const { Tokenizer } = createRequire(import.meta.url)('tokenizers');

const [definitionPath, textsPath] = process.argv.slice(2);
const tokenizer = Tokenizer.fromString(readFileSync(definitionPath, 'utf8'));
const texts = JSON.parse(readFileSync(textsPath, 'utf8'));
const counts = [];
for (const text of texts) counts.push((await tokenizer.encode(text, null, { addSpecialTokens: false })).getLength());
process.stdout.write(JSON.stringify(counts));
