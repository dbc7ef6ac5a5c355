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

export function errorHint(text: string, context: HintContext = {}): string | null {
  const mcp = /^MCP error (-?\d+): ([\s\S]*)$/.exec(text);
  if (mcp) {
    const [, code, message] = mcp;
    if (code === '-32602') return `The tool's arguments were not accepted: ${message}`;
    if (code === '-32601') return `The MCP server does not offer this: ${message}`;
    return `The MCP server answered with an error: ${message}`;
  }

  // The coding agent's exit and the broker's refusal are told whole by their own text: a line
  // beside it would only say the same again.
  if (text.startsWith('spawn claude: ')) {
    const program = context.program?.trim() || 'claude';
    return `“${program}” could not be started (${text.slice('spawn claude: '.length)}): check the program's name and the project folder.`;
  }

  if (CLOUD_SYNC.test(text)) return 'Connect in Settings → Cloud database.';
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
