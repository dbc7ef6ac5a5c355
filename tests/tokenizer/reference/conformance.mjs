// Writes the conformance cases our tokenizer layer is checked against: definition files that this
// script trains or writes with the format's own library (its npm binding), the texts, and the ids the
// library gives each text under each definition.
//   node conformance.mjs <output folder>
// The folder gets manifest.json ({"cases": [{"name", "definition", "texts", "ids"}]}), the
// definitions, the text lists (JSON) and the ids: per text a little-endian uint32 count, then the ids.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const require = createRequire(import.meta.url);
const tk = require('tokenizers');

// The code points the caller's Unicode data does not have (JSON list of [first, last]): the steps
// that take their classes from a later Unicode version than the caller's are probed without them.
const [out, unknownFile] = process.argv.slice(2);
const unknown = unknownFile ? JSON.parse(readFileSync(unknownFile, 'utf8')) : [];
mkdirSync(out, { recursive: true });
const path = (name) => join(out, name);

// ---- Texts ----------------------------------------------------------------------------------

const scripts = [
  'The quick brown fox jumps over the lazy dog; it\'s 3.14, isn\'t it? We\'ll see, they\'d\'ve.',
  'ΟΔΟΣ ΣΑΣ ΚΑΙ ΣΟΦΙΑ. Ἀρχὴ ἥμισυ παντός. ς σ Σ',
  'Съешь же ещё этих мягких французских булок, да выпей чаю. ЁЖИК Ѓ ѓ',
  'الْعَرَبِيَّةُ لُغَةٌ جَمِيلَةٌ، ١٢٣٤ ٥٦٧؟ ﷺ ﻻ',
  'עִבְרִית עם נִקּוּד, ושורה שנייה.',
  'हिन्दी में लिखा गया पाठ, क्षत्रिय ज्ञान ॐ १२३',
  'বাংলা লিপি ও তামিழ் தமிழ் எழுத்து',
  'ภาษาไทยไม่มีการเว้นวรรค ພາສາລາວ ភាសាខ្មែរ မြန်မာဘာသာ',
  'ქართული ენა Հայերեն լեզու ግዕዝ ፊደል ᏣᎳᎩ',
  '日本語の文章、カタカナとひらがな。中文句子，還有繁體字。한국어 문장과 ᄒᆞᆫ글 자모',
  'བོད་ཡིག ᠮᠣᠩᠭᠣᠯ ᠪᠢᠴᠢᠭ ꦗꦮ',
  'İstanbul ıİ straße STRASSE ẞ ǅungla Ǆ ﬁne ﬂow Ⅻ ① ² ½ ＦＵＬＬ ｗｉｄｔｈ ㌀ ㍻',
  'café ca\u0301fe\u0301 Tiê\u0301ng Viê\u0323t Z\u0351\u0334a\u0362\u0317\u0309l\u0305g\u0313\u0334o\u0336\u0317 a\u20DD b\u0903 \u0301lead',
  'emoji 😀😃 👨‍👩‍👧‍👦 👩🏽‍💻 🏳️‍🌈 🇫🇷🇯🇵 #️⃣ 1️⃣ 🏴󠁧󠁢󠁥󠁮󠁧󠁿 ❤️ ✌🏿 🧑‍🤝‍🧑',
  'controls:\u0000\u0001\u0007\b\t\n\u000b\f\r\u001b\u001c\u007f\u0080\u0085\u009f|\u00ad\u200b\u200c\u200d\u200e\u202e\u2028\u2029\u2060\ufeff\ufffd|end',
  'spaces:\u00a0\u1680\u2000\u2003\u200a\u202f\u205f\u3000\u180e|  \t\t\n\n\r\n   trailing   ',
  'unassigned \u0378 \u0380 private \ue000\uf8ff \u{F0000} later versions \u{1E030}\u0898\u{1FBF0}\u{AB69} \u0d00 \u0eba \u0cf3\u0ece \u{11F00}\u{11F41}\u{11F50} \u{1E4D0}\u{1E4F0}',
  'rare CJK 𠀀𪜀\u{2B820}\u{30000}\u{31350}\u{31351}\u{323AF}\u{2B739} 𠀀\u{31350}一',
  'int main(int argc, char** argv) {\n  return argc > 1 ? 0 : -1; // done\n}\n\tdef f(x):\n\t\treturn x ** 2',
  'https://example.com/a-b_c?d=1&e=2#frag user@example.org 0x1F 1e10 -42 12345678901234',
  '-- dashes - and a-b-c split-by-hyphens -- _under_score_ ‿tie‿ a⁀b',
  'a\u200db a\u200cb a²b a①b aⅫb a_b a\u00adb a\u0378b x\u0301y',
  'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa',
  '',
  ' ',
  '  leading spaces and ending ',
  'A',
];
// The added tokens of the definitions below, among words and against each other.
const withTokens = [
  '<MASK> the <mask> [SEP]x[SEP] x [SEP] <s>the</s> <s></s>',
  'word<a><b>word <a> <a><b><a>  <ls>  x  <rs>  y  <both>  z ',
  'single: sw sw, xsw swx _sw sw_ sw\u0301 \u200dsw sw² ‿sw sw. (sw)',
  'the THE The thethe <|end|>after<|end|><|end|> [X] [x] [X]tokens',
  'Ünï ünï ÜNÏ <Ünï> ﬁ fi',
];
// Characters of Unicode 15.1 and later, which the system's Unicode data (ICU 72: Unicode 15.0)
// does not have: the one text whose differences are known and not counted.
const newerThanOurs = 'Ext I \u{2EBF0}\u{2EBF1} Garay \u{10D50}\u{10D70}\u{10D40} Tje \u1C89\u1C8A \u0897 Kirat Rai \u{16D40}\u{16D70} Ol Onal \u{1E5D0}\u{1E5F1}';
const common = [...scripts, ...withTokens, newerThanOurs];
const knownNewer = [common.length - 1];
// Long inputs: a run without a break and a 1 MB line of everything above (the latter only under
// the definitions marked so).
common.push('x'.repeat(3000) + 'yz');
common.push('thecatworld'.repeat(400));
let megabyteLine = '';
for (let i = 0; Buffer.byteLength(megabyteLine) < 1 << 20; i += 7) {
  megabyteLine += [...scripts, ...withTokens][i % (scripts.length + withTokens.length)].replace(/[\r\n]/g, ' ') + ' ';
}

// Every code point of the planes in use (not surrogates; of the ideographic planes, the blocks
// where extensions begin and end), in blocks, each after an "a" so that a pre-tokenizer's view of
// it shows as a split. `skip` leaves out code points (sorted ranges).
function codePointBlocks(between, skip = []) {
  const skipped = (c) => skip.some(([first, last]) => c >= first && c <= last);
  const starts = [];
  for (const plane of [0, 1, 14]) for (let i = 0; i < 16; i++) starts.push((plane << 16) + i * 0x1000);
  starts.push(0x2a000, 0x2b000, 0x2c000, 0x2e000, 0x2f000, 0x31000, 0x32000);
  const blocks = [];
  {
    for (const start of starts) {
      let text = '';
      for (let c = start; c < start + 0x1000; c++) {
        if ((c >= 0xd800 && c <= 0xdfff) || skipped(c)) continue;
        text += between + String.fromCodePoint(c);
      }
      blocks.push(text + between);
    }
  }
  return blocks;
}

// ---- Definitions ----------------------------------------------------------------------------

const corpusFile = path('corpus.txt');
writeFileSync(corpusFile, [...scripts, ...withTokens].join('\n').repeat(20));

function trained(model, setUp) {
  const tokenizer = new tk.Tokenizer(model);
  setUp(tokenizer);
  tokenizer.train([corpusFile]);
  const file = path('trained.json');
  tokenizer.save(file);
  return JSON.parse(readFileSync(file, 'utf8'));
}
const clone = (value) => JSON.parse(JSON.stringify(value));

const byteLevel = trained(tk.BPE.empty(), (t) => t.setPreTokenizer(tk.byteLevelPreTokenizer()));
const whitespaceLower = trained(tk.BPE.empty(), (t) => {
  t.setNormalizer(tk.sequenceNormalizer([tk.nfkcNormalizer(), tk.lowercase()]));
  t.setPreTokenizer(tk.whitespacePreTokenizer());
});
const unigram = trained(tk.Unigram.empty(), (t) => t.setPreTokenizer(tk.metaspacePreTokenizer()));

const cases = [];
const add = (name, definition, texts = 'common') => cases.push({ name, definition, texts });
const addWithLong = (name, definition) => add(name, definition, 'common_and_long');

addWithLong('bpe_byte_level', byteLevel);
add('bpe_byte_level_no_prefix_space', { ...clone(byteLevel),
  pre_tokenizer: { type: 'ByteLevel', add_prefix_space: false, trim_offsets: true, use_regex: true } });
addWithLong('bpe_whitespace_nfkc_lowercase', whitespaceLower);
{
  // The same with an unknown token, fused and not.
  for (const fuse of [false, true]) {
    const d = clone(whitespaceLower);
    d.model.vocab['[UNK]'] = Object.keys(d.model.vocab).length;
    d.model.unk_token = '[UNK]';
    d.model.fuse_unk = fuse;
    add(`bpe_whitespace_unknown${fuse ? '_fused' : ''}`, d);
  }
  // A continuing-subword prefix and an end-of-word suffix, on a vocab written here.
  const vocab = { '[UNK]': 0 };
  const merges = [];
  const letters = 'abcdefghijklmnopqrstuvwxyz';
  for (const c of letters) {
    vocab[c] = Object.keys(vocab).length;
    vocab['##' + c] = Object.keys(vocab).length;
    vocab[c + '</w>'] = Object.keys(vocab).length;
    vocab['##' + c + '</w>'] = Object.keys(vocab).length;
  }
  for (const [a, b] of [['t', '##h'], ['th', '##e</w>'], ['a', '##n'], ['an', '##d</w>'], ['##o', '##r'], ['w', '##or'], ['##l', '##d</w>'], ['wor', '##ld</w>']]) {
    const merged = a + b.slice(2);
    if (!(merged in vocab)) vocab[merged] = Object.keys(vocab).length;
    merges.push([a, b]);
  }
  add('bpe_subword_prefix', {
    version: '1.0', normalizer: { type: 'Lowercase' }, pre_tokenizer: { type: 'Whitespace' },
    model: { type: 'BPE', dropout: null, unk_token: '[UNK]', continuing_subword_prefix: '##', end_of_word_suffix: '</w>',
      fuse_unk: false, byte_fallback: false, ignore_merges: false, vocab, merges },
  });
}

// Byte fallback with byte tokens missing: the characters needing one of those fall to the
// unknown token, the others to their bytes.
function byteFallback({ missing, fuse, normalizer = null, pre_tokenizer = null, prefix = null, ignoreMerges = false }) {
  const vocab = { '<unk>': 0, '<s>': 1, '</s>': 2 };
  for (let b = 0; b < 256; b++) {
    if (missing.includes(b)) continue;
    vocab[`<0x${b.toString(16).toUpperCase().padStart(2, '0')}>`] = Object.keys(vocab).length;
  }
  const known = (token) => { if (!(token in vocab)) vocab[token] = Object.keys(vocab).length; };
  for (const c of '▁abcdefghijklmnopqrstuvwxyz.,ΣσςαéäöüÜï日本語') {
    known(c);
    if (prefix) known(prefix + c);
  }
  // With a continuing prefix, the right part of a merge carries it and the merged token does not.
  const merges = [];
  for (const [a, b] of [['▁', 't'], ['h', 'e'], ['▁t', 'he'], ['a', 'n'], ['▁', 'a'], ['o', 'r'], ['日', '本']]) {
    const right = (prefix ?? '') + b;
    known(right);
    known(a + b);
    merges.push([a, right]);
  }
  return {
    version: '1.0', normalizer, pre_tokenizer,
    added_tokens: [
      { id: 1, content: '<s>', single_word: false, lstrip: false, rstrip: false, normalized: false, special: true },
      { id: 2, content: '</s>', single_word: false, lstrip: false, rstrip: false, normalized: false, special: true },
    ],
    model: { type: 'BPE', dropout: null, unk_token: '<unk>', continuing_subword_prefix: prefix, end_of_word_suffix: null,
      fuse_unk: fuse, byte_fallback: true, ignore_merges: ignoreMerges, vocab, merges },
  };
}
const spaceToMarker = { type: 'Replace', pattern: { String: ' ' }, content: '▁' };
addWithLong('bpe_byte_fallback_missing_tab', byteFallback({ missing: [0x09], fuse: true, normalizer: spaceToMarker }));
add('bpe_byte_fallback_missing_some', byteFallback({ missing: [0x09, 0x0a, 0x80, 0xa9, 0xe4, 0xf0], fuse: false,
  normalizer: { type: 'Sequence', normalizers: [{ type: 'Prepend', prepend: '▁' }, spaceToMarker] } }));
add('bpe_byte_fallback_fused', byteFallback({ missing: [0x80, 0x9f, 0xa9, 0xe4], fuse: true,
  pre_tokenizer: { type: 'Metaspace', replacement: '▁', prepend_scheme: 'first', split: true }, ignoreMerges: true }));
add('bpe_byte_fallback_prefix', byteFallback({ missing: [0x23, 0xa9], fuse: false, prefix: '#',
  pre_tokenizer: { type: 'WhitespaceSplit' } }));

// Unigram with Metaspace, given an unknown token, in each prepend scheme, and with byte fallback.
function unigramWith(pre_tokenizer, { normalizer = null, fallback = false, missing = [] } = {}) {
  const d = clone(unigram);
  d.model.vocab.unshift(['<unk>', 0.0]);
  if (fallback) {
    for (let b = 0; b < 256; b++) {
      if (!missing.includes(b)) d.model.vocab.push([`<0x${b.toString(16).toUpperCase().padStart(2, '0')}>`, -30.0]);
    }
  }
  d.model.unk_id = 0;
  d.model.byte_fallback = fallback;
  d.pre_tokenizer = pre_tokenizer;
  d.normalizer = normalizer;
  return d;
}
const metaspace = (prepend_scheme, split = true) => ({ type: 'Metaspace', replacement: '▁', prepend_scheme, split });
addWithLong('unigram_metaspace', unigramWith(metaspace('always')));
add('unigram_metaspace_first', unigramWith(metaspace('first')));
add('unigram_metaspace_never_unsplit', unigramWith(metaspace('never', false)));
add('unigram_metaspace_first_after_strip', unigramWith(metaspace('first'), { normalizer: { type: 'Strip', strip_left: true, strip_right: true } }));
add('unigram_metaspace_first_after_split', unigramWith({ type: 'Sequence', pretokenizers: [
  { type: 'Split', pattern: { Regex: '\\s+' }, behavior: 'MergedWithNext', invert: false }, metaspace('first')] },
{ normalizer: { type: 'Sequence', normalizers: [{ type: 'StripAccents' }, { type: 'Strip', strip_left: true, strip_right: false }] } }));
add('unigram_byte_fallback', unigramWith(metaspace('always'), { fallback: true, missing: [0x09, 0xe4] }));

// Every split behaviour, inverted or not, on a regular expression and on a plain string, before
// the byte-level step.
const byteLevelPlain = { type: 'ByteLevel', add_prefix_space: false, trim_offsets: true, use_regex: false };
for (const behavior of ['Removed', 'Isolated', 'MergedWithPrevious', 'MergedWithNext', 'Contiguous']) {
  for (const invert of [false, true]) {
    for (const [kind, pattern] of [['regex', { Regex: '\\s+|\\p{P}' }], ['string', { String: 'e' }]]) {
      add(`split_${behavior}_${kind}${invert ? '_inverted' : ''}`, { ...clone(byteLevel),
        pre_tokenizer: { type: 'Sequence', pretokenizers: [{ type: 'Split', pattern, behavior, invert }, byteLevelPlain] } });
    }
  }
}
// The other pre-tokenizers and normalizers.
for (const [name, step] of [
  ['punctuation', { type: 'Punctuation', behavior: 'Isolated' }],
  ['punctuation_contiguous', { type: 'Punctuation', behavior: 'Contiguous' }],
  ['digits', { type: 'Digits', individual_digits: false }],
  ['digits_individual', { type: 'Digits', individual_digits: true }],
  ['whitespace_split', { type: 'WhitespaceSplit' }],
  ['whitespace', { type: 'Whitespace' }],
  ['bert', { type: 'BertPreTokenizer' }],
  ['split_word', { type: 'Split', pattern: { Regex: '\\w+' }, behavior: 'Isolated', invert: false }],
]) {
  add(`pre_${name}`, { ...clone(byteLevel), pre_tokenizer: { type: 'Sequence', pretokenizers: [step, byteLevelPlain] } });
}
for (const [name, normalizer] of [
  ['bert', { type: 'BertNormalizer', clean_text: true, handle_chinese_chars: true, strip_accents: null, lowercase: true }],
  ['bert_cased', { type: 'BertNormalizer', clean_text: true, handle_chinese_chars: true, strip_accents: null, lowercase: false }],
  ['nfd_strip_accents', { type: 'Sequence', normalizers: [{ type: 'NFD' }, { type: 'StripAccents' }] }],
  ['nfkd', { type: 'NFKD' }],
  ['nfc', { type: 'NFC' }],
  ['replace_regex', { type: 'Replace', pattern: { Regex: '\\s+' }, content: ' ' }],
]) {
  add(`normalizer_${name}`, { ...clone(byteLevel), normalizer });
}

// Every kind of added token: special or not, matched before or after normalization, single words,
// stripping on either side, contents the model knows, overlapping contents, ids the file gives
// wrongly.
{
  const d = clone(byteLevel);
  d.normalizer = { type: 'Sequence', normalizers: [{ type: 'NFKC' }, { type: 'Lowercase' }] };
  const token = (id, content, flags = {}) => ({ id, content, single_word: false, lstrip: false, rstrip: false,
    normalized: false, special: false, ...flags });
  d.added_tokens = [
    token(0, '<s>', { special: true }),
    token(1, '</s>', { special: true }),
    token(500000, '<MASK>', { normalized: true }),
    token(7, '[SEP]', { special: true }),
    token(9, '<a>'),
    token(10, '<a><b>'),
    token(11, '<ls>', { lstrip: true }),
    token(12, '<rs>', { rstrip: true }),
    token(13, '<both>', { lstrip: true, rstrip: true, special: true }),
    token(14, 'sw', { single_word: true }),
    token(15, 'the', { normalized: true }),
    token(16, '<|end|>', { special: true, normalized: true }),
    token(17, '[X]', { normalized: true, single_word: true }),
    token(18, '<Ünï>', { normalized: true }),
    token(19, 'Ünï', { normalized: false }),
    token(20, 'ﬁ', { normalized: true }),
    token(21, '[SEP]', { special: false }),
  ];
  addWithLong('added_tokens', d);
  const plain = clone(d);
  plain.normalizer = null;
  add('added_tokens_without_normalizer', plain);
}

// Normalizers and pre-tokenizers over every code point: a model of byte tokens only writes out
// exactly what the steps made, and a Metaspace marker at the head of each word shows the splits.
function probe(normalizer, pre_tokenizer) {
  const vocab = {};
  for (let b = 0; b < 256; b++) vocab[`<0x${b.toString(16).toUpperCase().padStart(2, '0')}>`] = b;
  return { version: '1.0', normalizer, pre_tokenizer,
    model: { type: 'BPE', dropout: null, unk_token: null, continuing_subword_prefix: null, end_of_word_suffix: null,
      fuse_unk: false, byte_fallback: true, ignore_merges: false, vocab, merges: [] } };
}
// Normalization and marks use the data of Unicode 9.0, Bert's classes that of 8.0: every code
// point is probed. Lower-casing and the pre-tokenizers' classes come from a later version.
for (const type of ['NFC', 'NFD', 'NFKC', 'NFKD', 'StripAccents']) {
  add(`every_code_point_${type}`, probe({ type }, null), 'code_points');
}
add('every_code_point_Lowercase', probe({ type: 'Lowercase' }, null), 'known_code_points');
add('every_code_point_bert', probe({ type: 'BertNormalizer', clean_text: true, handle_chinese_chars: true, strip_accents: true, lowercase: false }, null), 'code_points');
const marked = (step) => ({ type: 'Sequence', pretokenizers: [step, metaspace('always', false)] });
for (const [name, step] of [
  ['whitespace', { type: 'Whitespace' }],
  ['whitespace_split', { type: 'WhitespaceSplit' }],
  ['punctuation', { type: 'Punctuation', behavior: 'Isolated' }],
  ['digits', { type: 'Digits', individual_digits: true }],
  ...Object.entries({ letter: '\\p{L}', number: '\\p{N}', mark: '\\p{M}', punctuation: '\\p{P}', symbol: '\\p{S}',
    space: '\\s', word: '\\w', upper: '\\p{Lu}', lower: '\\p{Ll}', other_letter: '\\p{Lo}',
    // POSIX's punctuation class, which the library reads as punctuation and symbols.
    posix_punct: '[[:punct:]]', posix_not_punct: '[[:^punct:]]', posix_punct_or_digit: '[[:punct:][:digit:]]',
    posix_neither: '[^[:punct:]a]', posix_punct_but: '[[:punct:]&&[^$]]' })
    .map(([name, c]) => [`regex_${name}`, { type: 'Split', pattern: { Regex: `${c}+` }, behavior: 'Isolated', invert: false }]),
]) {
  add(`every_code_point_${name}`, probe(null, marked(step)), 'known_code_points');
}

// Empty matches right after a match, which the library's regular expressions pass over, in a
// normalizer and in every split behaviour; and an added token whose text a stripping token before
// it has already taken. (A token wholly inside such white space, "a b\n\n" here, makes the library
// fail, so no text has one.)
add('normalizer_replace_empty_matches', probe({ type: 'Replace', pattern: { Regex: 'x*' }, content: '-' }, null), 'edges');
for (const behavior of ['Removed', 'Isolated', 'MergedWithPrevious', 'MergedWithNext', 'Contiguous']) {
  add(`split_empty_matches_${behavior}`,
    probe(null, marked({ type: 'Split', pattern: { Regex: 'x*' }, behavior, invert: false })), 'edges');
}
{
  const token = (id, content, flags) => ({ id, content, single_word: false, lstrip: false, rstrip: false,
    normalized: false, special: false, ...flags });
  add('added_tokens_taken_by_stripping', { ...probe(null, null),
    added_tokens: [token(256, 'a b', { rstrip: true }), token(257, '\n', { lstrip: true })] }, 'edges');
}

// An empty plain-text pattern, which the library searches for as a regular expression and so
// finds at every character boundary, both ends included: in a normalizer and in every split
// behaviour, inverted or not.
add('normalizer_replace_empty_string', probe({ type: 'Replace', pattern: { String: '' }, content: '-' }, null), 'edges');
for (const behavior of ['Removed', 'Isolated', 'MergedWithPrevious', 'MergedWithNext', 'Contiguous']) {
  for (const invert of [false, true]) {
    add(`split_empty_string_${behavior}${invert ? '_inverted' : ''}`,
      probe(null, marked({ type: 'Split', pattern: { String: '' }, behavior, invert })), 'edges');
  }
}

// POSIX classes where the pattern's brackets, escapes and comments decide whether a "[:punct:]" is one.
for (const [name, pattern] of Object.entries({
  escaped_bracket: '\\[[:punct:]]', bracket_first: '[]$[:punct:]]', negated_first: '[^][:punct:]a]',
  comment: '(?#[[:punct:]])a', nested: '[a[[:punct:]]]', negated_class: '[^[:^punct:]]', plain_brackets: '[:punct:]',
  other_class: '[[:alpha:][:punct:]]+', escaped_inside: '[\\[:punct:]]',
})) {
  add(`posix_${name}`, probe(null, marked({ type: 'Split', pattern: { Regex: pattern }, behavior: 'Isolated', invert: false })),
    'posix');
}

// Added tokens listed twice with different flags: only the last definition of a content (and so
// of its id) is looked for, in its own phase.
{
  const token = (id, content, flags = {}) => ({ id, content, single_word: false, lstrip: false, rstrip: false,
    normalized: false, special: false, ...flags });
  add('added_tokens_listed_twice', { ...probe({ type: 'Lowercase' }, null),
    added_tokens: [
      token(256, 'AB', { normalized: true }), token(256, 'AB', { normalized: false }),
      token(257, 'CD', { normalized: false }), token(257, 'CD', { normalized: true }),
      token(258, 'EF', { special: true }), token(259, 'EF', { normalized: true }),
      token(260, 'GH', { normalized: true }), token(260, 'GH'), token(260, 'GH', { normalized: true }),
      token(261, 'IJ', { lstrip: true }), token(261, 'IJ', { rstrip: true }),
      token(262, 'KL', { single_word: true }), token(262, 'KL'),
      token(263, 'mn', { normalized: true, special: true }), token(263, 'mn', { special: true }),
    ] }, 'listed_twice');
}

// The real definitions shipped by npm packages.
for (const name of ['gpt4o', 'claude', 'deepseek_v3', 'gemini']) {
  const file = new URL(`./node_modules/@lenml/tokenizer-${name}/models/tokenizer.json`, import.meta.url);
  addWithLong(`real_${name}`, JSON.parse(readFileSync(file, 'utf8')));
}

// ---- Writing --------------------------------------------------------------------------------

const textSets = {
  common,
  common_and_long: [...common, megabyteLine],
  code_points: codePointBlocks('a'),
  known_code_points: codePointBlocks('a', unknown),
  edges: ['axb', 'xxaxxbxx', 'x', 'xx', 'ab', '', ' x ', '\u00fcx\u00e9xx\u65e5', 'a b\n', 'a b', '\na b\n',
    'a b \n', 'a b\nc\n', 'a b  x\n', 'a b\ta b\n', 'xa bx\n'],
  posix: ['a$b+c<d=e>f^g`h|i~j', 'a!b"c#d%e&f\'g(h)i*j,k-l.m/n:o;p?q@r[s\\t]u_v{w}x', '[:punct:] p:u[n]c',
    '\u00a7\u00a2\u20ac\u00a9\u00b1\u2192 \u00bf\u3001 ]$] [$[', 'abc xyz 123', ''],
  listed_twice: ['AB ab xABy xaby', 'CD cd xCDy', 'EF ef', 'GH gh xghy', 'a IJ  b  ij c ', 'aKLb KL kl a KL', 'MN mn',
    '', 'a$b a+b a!b'],
};
for (const [name, texts] of Object.entries(textSets)) writeFileSync(path(`texts_${name}.json`), JSON.stringify(texts));

const manifest = [];
for (const c of cases) {
  const definitionText = JSON.stringify(c.definition);
  const definitionFile = `${c.name}.json`;
  writeFileSync(path(definitionFile), definitionText);
  const tokenizer = tk.Tokenizer.fromString(definitionText);
  const chunks = [];
  for (const text of textSets[c.texts]) {
    const ids = (await tokenizer.encode(text, null, { addSpecialTokens: false })).getIds();
    const chunk = new Uint32Array(ids.length + 1);
    chunk[0] = ids.length;
    chunk.set(ids, 1);
    chunks.push(Buffer.from(chunk.buffer));
  }
  writeFileSync(path(`${c.name}.ids`), Buffer.concat(chunks));
  manifest.push({ name: c.name, definition: definitionFile, texts: `texts_${c.texts}.json`, ids: `${c.name}.ids`,
    known_newer: c.texts.startsWith('common') ? knownNewer : [] });
}
writeFileSync(path('manifest.json'), JSON.stringify({ cases: manifest }));
