// A line in the user's words beside a known error text. The texts themselves are the native
// side's and are shown unchanged; this only says what to do about them.

const PROVIDERS: [RegExp, string][] = [
  [/(?:^|[^a-z])xai(?:[^a-z]|$)|\bgrok\b/i, 'xAI'],
  [/anthropic|claude api/i, 'Anthropic'],
  [/openai/i, 'OpenAI'],
  [/gemini|google/i, 'Google Gemini'],
  [/deepseek/i, 'DeepSeek'],
  [/brave/i, 'Brave Search'],
  [/alpaca/i, 'Alpaca'],
  [/cloudflare/i, 'Cloudflare'],
  [/github/i, 'GitHub'],
  [/trellion/i, 'Trellion AI'],
];

function providerIn(text: string): string | null {
  return PROVIDERS.find(([pattern]) => pattern.test(text))?.[1] ?? null;
}

// Where a provider's key is entered.
function placeOf(provider: string): string {
  return provider === 'Trellion AI' ? 'Settings → Trellion AI' : 'Settings → API keys';
}

const MISSING_KEY = [
  /\b[A-Z]+_(?:API_|MANAGEMENT_)?KEY\b.*\bnot (?:set|available|configured)\b/,
  /\bAPI key not (?:set|configured)\b/i,
  /\bkey not set\b/i,
];
const REFUSED_KEY = [
  /\b(?:error|returned)\s*\(?(?:401|403)\b/i,
  /\bInvalid API credentials\b/,
  /\b(?:invalid|incorrect) (?:x-)?api[ -]key\b/i,
];

export interface HintContext {
  // The outside program a failure names by its generic name ("claude"), as the user set it.
  program?: string;
  // The provider whose road the call took, where that road reports a missing key under another
  // provider's name (DeepSeek's Anthropic-compatible road says "ANTHROPIC_API_KEY").
  provider?: string;
}

// The native texts send the user to "Settings > Cloud Sync"; the page's section has another name.
const CLOUD_SYNC = /Settings > Cloud Sync/;

// JSON-RPC's error codes in words; the MCP servers answer with these.
function rpcCodeWords(code: number): string {
  switch (code) {
    case -32700:
      return 'The MCP server could not read the request';
    case -32600:
      return 'The MCP server did not take the request';
    case -32601:
      return 'The MCP server does not offer this';
    case -32602:
      return "The tool's arguments were not accepted";
    case -32603:
      return 'The MCP server failed while answering';
    case -32002:
      return 'The MCP server has no such resource';
    default:
      return 'The MCP server answered with an error';
  }
}

// What the page shows of a failure: one text, and at most one line beside it. Where the native
// text would mislead as it stands (a code in place of words, a key, section or program other
// than the user's), it is said once in the page's words, with no line beside it; otherwise the
// native text stands unchanged with the line errorHint gives.
export interface ShownError {
  text: string;
  hint: string | null;
}

function restated(text: string, context: HintContext): string | null {
  const mcp = /^([\s\S]*?)MCP error (-?\d+): ([\s\S]*)$/.exec(text);
  if (mcp) {
    const [, before, code, message] = mcp;
    return `${before}${rpcCodeWords(Number(code))}: ${message}`;
  }
  // The queue's texts name the coding agent by its generic name, whatever program the user set.
  const program = context.program?.trim() || 'claude';
  if (text.startsWith('spawn claude: ')) {
    return `“${program}” could not be started (${text.slice('spawn claude: '.length)}): check the program's name and the project folder.`;
  }
  const exited = /^claude exited ((?:exit status: -?\d+|signal: \d+(?: \([A-Z0-9+]+\))?)(?: \(core dumped\))?): ([\s\S]*)$/.exec(text);
  if (exited) return `“${program}” exited (${exited[1]}): ${exited[2]}`;
  if (CLOUD_SYNC.test(text)) {
    const kept = text.split(/(?<=\.)\s+/).filter((sentence) => sentence && !CLOUD_SYNC.test(sentence));
    return [...kept, 'Connect in Settings → Cloud database.'].join(' ');
  }
  // A road that reports its missing key under another provider's name (DeepSeek's
  // Anthropic-compatible road says "ANTHROPIC_API_KEY").
  if (context.provider && MISSING_KEY.some((pattern) => pattern.test(text))) {
    const named = providerIn(text);
    if (named && named !== 'Trellion AI' && named !== context.provider) {
      return `No ${context.provider} key is set: add one in ${placeOf(context.provider)}.`;
    }
  }
  return null;
}

export function shownError(text: string, context: HintContext = {}): ShownError {
  const said = restated(text, context);
  return said === null ? { text, hint: errorHint(text, context) } : { text: said, hint: null };
}

export function errorHint(text: string, context: HintContext = {}): string | null {
  if (restated(text, context) !== null) return null;
  // A text that already says where to go needs no line (the coding agent's exit and the
  // broker's refusal are told whole by their own text, and get none either).
  if (/\bSettings\b/.test(text)) return null;
  if (MISSING_KEY.some((pattern) => pattern.test(text))) {
    const named = providerIn(text);
    const provider = named === 'Trellion AI' ? named : context.provider ?? named;
    if (!provider) return 'Add the key in Settings → API keys.';
    if (provider === 'xAI' && /Trellion/.test(text)) {
      return 'Add an xAI key in Settings → API keys, or sign in to Trellion AI in Settings → Trellion AI.';
    }
    return `Add ${/^[AEIOx]/.test(provider) ? 'an' : 'a'} ${provider} key in ${placeOf(provider)}.`;
  }
  if (REFUSED_KEY.some((pattern) => pattern.test(text))) {
    const provider = providerIn(text);
    return provider
      ? `${provider} did not accept the key: check it in ${placeOf(provider)}.`
      : 'The service did not accept the key: check it in Settings → API keys.';
  }
  return null;
}
