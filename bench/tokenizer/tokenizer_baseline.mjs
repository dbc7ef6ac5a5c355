// The format's own library (its npm binding) doing what tokenizer_bench does: load a definition
// file and, given a text file, encode it without special tokens and print the token count; given a
// number of runs too, the count and the fastest run's milliseconds. Run from
// tests/tokenizer/reference (where the package is installed).
//   node tokenizer_baseline.mjs <tokenizer.json> [<text file> [<runs>]]
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

// Resolved from the working folder, where the reference is installed.
const { Tokenizer } = createRequire(`${process.cwd()}/`)('tokenizers');

const [definitionPath, textPath, runsText] = process.argv.slice(2);
const tokenizer = Tokenizer.fromString(readFileSync(definitionPath, 'utf8'));
if (textPath === undefined) {
  console.log('loaded');
} else {
  const text = readFileSync(textPath, 'utf8');
  const runs = runsText === undefined ? 0 : Math.max(1, Number(runsText));
  let best = Infinity;
  let count = 0;
  for (let run = 0; run < Math.max(runs, 1); run++) {
    const start = process.hrtime.bigint();
    count = (await tokenizer.encode(text, null, { addSpecialTokens: false })).getLength();
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
  }
  console.log(runs > 0 ? `${count} ${best}` : count);
}
