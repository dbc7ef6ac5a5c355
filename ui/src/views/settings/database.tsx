// Where Kestrune's database lives: the embedded store in the data folder, or an external
// SurrealDB server. Saving switches the live connection at once. The server's password or
// token is never shown: it has to be entered again whenever the settings are saved.

import { useEffect, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { SecretInput } from '../../controls/secret_input';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { type DbAuthType, type DbConfigInfo, type DbSettingsRequest, commands } from './commands';

interface Form {
  mode: 'embedded' | 'external';
  url: string;
  namespace: string;
  authType: DbAuthType;
  username: string;
  password: string;
  token: string;
}

function formFrom(config: DbConfigInfo): Form {
  const authType: DbAuthType =
    config.authType === 'credentials' || config.authType === 'jwt' ? config.authType : 'none';
  return {
    mode: config.isExternal ? 'external' : 'embedded',
    url: config.externalUrl ?? '',
    namespace: config.externalNamespace ?? '',
    authType,
    username: '',
    password: '',
    token: '',
  };
}

const orNull = (text: string) => (text.trim() === '' ? null : text.trim());

// What is missing before the external settings can be tried or saved, or null.
function missing(form: Form): string | null {
  if (form.url.trim() === '') return 'Enter the server’s address.';
  if (form.authType === 'credentials' && (form.username === '' || form.password === ''))
    return 'Enter the user name and password.';
  if (form.authType === 'jwt' && form.token === '') return 'Enter the token.';
  return null;
}

function authOf(form: Form): Pick<DbSettingsRequest, 'authType' | 'token' | 'username' | 'password'> {
  return {
    authType: form.authType,
    username: form.authType === 'credentials' ? form.username : null,
    password: form.authType === 'credentials' ? form.password : null,
    token: form.authType === 'jwt' ? form.token : null,
  };
}

export function DatabasePanel() {
  const status = useLoaded(commands.dbStatus);
  const config = useLoaded(commands.dbConfig);
  const [form, setForm] = useState<Form | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const action = useAction();

  useEffect(() => {
    if (config.value && !form) setForm(formFrom(config.value));
  }, [config.value]);

  const update = (change: Partial<Form>) => {
    setMessage(null);
    setForm((current) => (current ? { ...current, ...change } : current));
  };

  const test = () =>
    action.run(async () => {
      if (!form) return;
      setMessage(null);
      setMessage(await commands.testDbConnection(form.url.trim(), authOf(form)));
    });

  const save = () =>
    action.run(async () => {
      if (!form) return;
      setMessage(null);
      const external = form.mode === 'external';
      const saved = await commands.saveDbConfig({
        mode: form.mode,
        externalUrl: orNull(form.url),
        externalNamespace: orNull(form.namespace),
        // Back to the embedded store, the server's address stays in the settings; its sign-in
        // does not.
        ...(external ? authOf(form) : { authType: 'none', username: null, password: null, token: null }),
      });
      config.setValue(saved);
      setForm({ ...formFrom(saved), mode: form.mode });
      setMessage(saved.isExternal ? 'Switched to the external server.' : 'Switched to the embedded database.');
      await status.reload();
    });

  const live = status.value;
  const blocked = form?.mode === 'external' ? missing(form) : null;
  // The embedded database is already open: there is nothing to switch to.
  const unchanged = form?.mode === 'embedded' && live !== null && !live.isExternal && !config.value?.isExternal;
  return (
    <fieldset class="panel" data-panel="database">
      <legend>Database</legend>
      <p data-db-status>
        {live
          ? live.isExternal
            ? <>Connected to the external server <strong>{live.url}</strong>.</>
            : 'Using the embedded database in Kestrune’s data folder.'
          : status.error
            ? ''
            : 'Reading the database status…'}
      </p>
      {live && !live.isExternal && config.value?.isExternal && (
        <p class="hint">
          The saved settings name an external server that is not in use: the last switch did not complete. Save
          them again to switch.
        </p>
      )}
      <ErrorText text={status.error ?? config.error} />
      {form && (
        <div class="form">
          <div class="segmented" role="radiogroup" aria-label="Database location">
            {(['embedded', 'external'] as const).map((mode) => (
              <button
                key={mode}
                role="radio"
                aria-checked={form.mode === mode}
                class={form.mode === mode ? 'selected' : ''}
                onClick={() => update({ mode })}
              >
                {mode === 'embedded' ? 'Embedded' : 'External server'}
              </button>
            ))}
          </div>
          {form.mode === 'external' && (
            <>
              <TextField
                id="db-url"
                label="Address"
                placeholder="ws://localhost:8000"
                value={form.url}
                onInput={(url) => update({ url })}
              />
              <TextField
                id="db-namespace"
                label="Namespace"
                placeholder="kestrune"
                value={form.namespace}
                onInput={(namespace) => update({ namespace })}
              />
              <div class="field-row">
                <label for="db-auth">Sign-in</label>
                <select
                  id="db-auth"
                  value={form.authType}
                  onChange={(event) => update({ authType: (event.target as HTMLSelectElement).value as DbAuthType })}
                >
                  <option value="none">None</option>
                  <option value="credentials">User name and password</option>
                  <option value="jwt">Token</option>
                </select>
              </div>
              {form.authType === 'credentials' && (
                <>
                  <TextField
                    id="db-username"
                    label="User name"
                    value={form.username}
                    onInput={(username) => update({ username })}
                  />
                  <div class="field-row">
                    <label for="db-password">Password</label>
                    <SecretInput
                      id="db-password"
                      label="Password"
                      value={form.password}
                      onInput={(password) => update({ password })}
                    />
                  </div>
                </>
              )}
              {form.authType === 'jwt' && (
                <div class="field-row">
                  <label for="db-token">Token</label>
                  <SecretInput id="db-token" label="Token" value={form.token} onInput={(token) => update({ token })} />
                </div>
              )}
              {config.value?.authType !== 'none' && config.value?.isExternal && (
                <p class="hint">The saved sign-in is not shown: enter it again to save or test these settings.</p>
              )}
            </>
          )}
          <div class="row">
            {form.mode === 'external' && (
              <button onClick={test} disabled={action.busy || !!blocked}>
                Test connection
              </button>
            )}
            <button onClick={save} disabled={action.busy || !!blocked || unchanged}>
              Save and switch
            </button>
            {action.busy && <span class="muted">Working…</span>}
          </div>
          {blocked && <p class="hint">{blocked}</p>}
        </div>
      )}
      {message && <p role="status">{message}</p>}
      <ErrorText text={action.error} />
    </fieldset>
  );
}
