// The providers' own keys: which are held, and a field per provider to store or clear one.
// Keys live in the native side's memory until Kestrune quits; the page never keeps them.

import { useState } from 'preact/hooks';

import { Badge } from '../../controls/badge';
import { ErrorText } from '../../controls/error_text';
import { SecretInput } from '../../controls/secret_input';
import { useAction } from '../../controls/use_action';
import { type ApiKeyStatus, commands, type Provider } from './commands';

interface ProviderRow {
  provider: Provider;
  label: string;
  // Served through Trellion AI while managed mode is in force.
  managed?: boolean;
}

const MODEL_PROVIDERS: readonly ProviderRow[] = [
  { provider: 'anthropic', label: 'Anthropic', managed: true },
  { provider: 'openai', label: 'OpenAI', managed: true },
  { provider: 'gemini', label: 'Google Gemini', managed: true },
  { provider: 'xai', label: 'xAI', managed: true },
  { provider: 'deepseek', label: 'DeepSeek', managed: true },
];

const SERVICES: readonly ProviderRow[] = [
  { provider: 'xai_management', label: 'xAI management key' },
  { provider: 'github', label: 'GitHub token' },
  { provider: 'brave_search', label: 'Brave Search' },
  { provider: 'joplin', label: 'Joplin token' },
  { provider: 'cloudflare_token', label: 'Cloudflare API token' },
  { provider: 'cloudflare_account', label: 'Cloudflare account ID' },
  { provider: 'alpaca', label: 'Alpaca key ID' },
  { provider: 'alpaca_secret', label: 'Alpaca secret' },
];

export function isManaged(status: ApiKeyStatus | null): boolean {
  return !!status && status.use_trellion && status.trellion;
}

export function ApiKeysPanel(props: {
  status: ApiKeyStatus | null;
  statusError: string | null;
  onChanged: () => Promise<void>;
}) {
  const managed = isManaged(props.status);
  return (
    <fieldset class="panel" data-panel="api-keys">
      <legend>API keys</legend>
      <p class="hint">
        Keys are held in memory until Kestrune quits. They are sent to Kestrune’s native side and never shown
        again.
      </p>
      <ErrorText text={props.statusError} />
      {managed && (
        <p class="hint">
          Managed mode is on: Anthropic, OpenAI, Google Gemini, xAI and DeepSeek are served through Trellion AI, and
          their own keys are not used.
        </p>
      )}
      <h3>Model providers</h3>
      {MODEL_PROVIDERS.map((row) => (
        <KeyRow key={row.provider} row={row} status={props.status} managed={managed} onChanged={props.onChanged} />
      ))}
      <h3>Services</h3>
      {SERVICES.map((row) => (
        <KeyRow key={row.provider} row={row} status={props.status} managed={managed} onChanged={props.onChanged} />
      ))}
    </fieldset>
  );
}

export function KeyRow(props: {
  row: { provider: Provider; label: string; managed?: boolean };
  status: ApiKeyStatus | null;
  managed: boolean;
  onChanged: () => Promise<void>;
  clearHint?: string;
}) {
  const { provider, label } = props.row;
  const [key, setKey] = useState('');
  const [link, setLink] = useState<string | null>(null);
  const { busy, error, run } = useAction();
  const held = props.status?.[provider] ?? false;
  const throughTrellion = props.managed && !!props.row.managed;

  const save = () =>
    run(async () => {
      if (key === '') return;
      await commands.setApiKey(provider, key);
      setKey('');
      await props.onChanged();
    });
  // The note's text lands in the key field, masked like a typed key, and is saved from there.
  const fetchNote = () =>
    run(async () => {
      if (!link) return;
      setKey(await commands.importQuilletKey(link));
      setLink(null);
    });
  const clear = () =>
    run(async () => {
      await commands.clearApiKey(provider);
      setKey('');
      await props.onChanged();
    });

  let badge = 'Not set';
  if (throughTrellion) badge = 'Through Trellion AI';
  else if (held) badge = 'Set';

  return (
    <div class="key-row" data-provider={provider}>
      <label class="key-label" for={`key-${provider}`}>
        {label}
      </label>
      {props.status ? <Badge on={held}>{badge}</Badge> : <span class="badge">…</span>}
      <SecretInput
        id={`key-${provider}`}
        label={`${label} key`}
        placeholder={held && !throughTrellion ? 'Replace the key' : 'Paste a key'}
        value={key}
        disabled={busy}
        onInput={setKey}
        onEnter={save}
      />
      <button onClick={save} disabled={busy || key === ''}>
        Save
      </button>
      <button onClick={clear} disabled={busy || !held} title={props.clearHint}>
        Clear
      </button>
      {link === null ? (
        <button onClick={() => setLink('')} disabled={busy}>
          Import from secure note
        </button>
      ) : (
        <span class="note-import" data-note-import={provider}>
          <input
            type="text"
            aria-label={`Secure note link for ${label}`}
            placeholder="Paste a secure note link"
            autocomplete="off"
            spellcheck={false}
            value={link}
            disabled={busy}
            onInput={(event) => setLink((event.target as HTMLInputElement).value)}
          />
          <button onClick={fetchNote} disabled={busy || link === ''}>
            Fetch note
          </button>
          <button onClick={() => setLink(null)} disabled={busy}>
            Cancel
          </button>
        </span>
      )}
      <ErrorText text={error} />
    </div>
  );
}
