// The connection to a SurrealDB Cloud instance, which project sync and file transfers use.
// It lasts until Kestrune quits; the token is sent with the connection and not kept here.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { SecretInput } from '../../controls/secret_input';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { type CloudStatus, commands } from './commands';

function describe(status: CloudStatus) {
  switch (status.status) {
    case 'connected':
      return (
        <>
          Connected to <strong>{status.url}</strong>.
        </>
      );
    case 'connecting':
      return 'Connecting…';
    case 'error':
      return <span class="error">The last connection attempt failed: {status.message}</span>;
    default:
      return 'Not connected.';
  }
}

export function CloudPanel() {
  const status = useLoaded(commands.cloudStatus);
  const [url, setUrl] = useState('');
  const [token, setToken] = useState('');
  const [projects, setProjects] = useState('');
  const [embeddings, setEmbeddings] = useState(false);
  const action = useAction();

  const connect = () =>
    action.run(async () => {
      try {
        const answer = await commands.cloudConnect({
          url: url.trim(),
          token,
          sync_projects: projects
            .split(',')
            .map((name) => name.trim())
            .filter((name) => name !== ''),
          sync_embeddings: embeddings,
        });
        setToken('');
        status.setValue(answer);
      } catch (failure) {
        await status.reload();
        throw failure;
      }
    });
  const disconnect = () =>
    action.run(async () => {
      await commands.cloudDisconnect();
      await status.reload();
    });

  const connected = status.value?.status === 'connected';
  // A failed attempt leaves the earlier connection open, so it can still be closed.
  const closable = connected || status.value?.status === 'error';
  return (
    <fieldset class="panel" data-panel="cloud">
      <legend>Cloud database</legend>
      <p data-cloud-status>{status.value ? describe(status.value) : status.error ? '' : 'Reading the status…'}</p>
      <ErrorText text={status.error} />
      <TextField
        id="cloud-url"
        label="Address"
        placeholder="wss://your-instance.surreal.cloud"
        value={url}
        onInput={setUrl}
      />
      <div class="field-row">
        <label for="cloud-token">Token</label>
        <SecretInput id="cloud-token" label="Cloud token" value={token} onInput={setToken} onEnter={connect} />
      </div>
      <TextField
        id="cloud-projects"
        label="Sync projects"
        placeholder="Project names, comma-separated (optional)"
        value={projects}
        onInput={setProjects}
      />
      <label class="check">
        <input
          type="checkbox"
          checked={embeddings}
          onChange={(event) => setEmbeddings((event.target as HTMLInputElement).checked)}
        />
        Include embeddings when a project syncs after an agent run
      </label>
      <div class="row">
        <button onClick={connect} disabled={action.busy || url.trim() === '' || token === ''}>
          {connected ? 'Reconnect' : 'Connect'}
        </button>
        <button onClick={disconnect} disabled={action.busy || !closable}>
          Disconnect
        </button>
        {action.busy && <span class="muted">Working…</span>}
      </div>
      <ErrorText text={action.error} />
    </fieldset>
  );
}
