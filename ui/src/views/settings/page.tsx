import { useState } from 'preact/hooks';

import { errorText } from '../../bridge';
import { useLoaded } from '../../controls/use_loaded';
import type { RouteInfo } from '../../routes';
import { setTheme, storedTheme, type Theme } from '../../theme';
import type { Update, UpdateProgress } from '../../updater';
import { ApiKeysPanel } from './api_keys';
import { CloudPanel } from './cloud';
import { ProjectSyncPanel, TransfersPanel } from './cloud_transfers';
import { commands } from './commands';
import { DatabasePanel } from './database';
import { GcloudPanel } from './gcloud';
import { HooksPanel } from './hooks';
import { PermissionsPanel } from './permissions';
import { RemoteBridgePanel } from './remote_bridge';
import { RemoteRelayPanel } from './remote_relay';
import { SystemPanel } from './system';
import { TrellionPanel } from './trellion';

const THEMES: readonly { value: Theme; label: string }[] = [
  { value: 'dark', label: 'Dark' },
  { value: 'light', label: 'Light' },
  { value: 'system', label: 'System' },
];

export function SettingsView({ info }: { info: RouteInfo }) {
  // The account and the key fields both follow, and change, which keys the native side holds.
  const keys = useLoaded(commands.apiKeyStatus);
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <TrellionPanel status={keys.value} onChanged={keys.reload} />
      <ApiKeysPanel status={keys.value} statusError={keys.error} onChanged={keys.reload} />
      <GcloudPanel />
      <DatabasePanel />
      <CloudPanel />
      <ProjectSyncPanel />
      <TransfersPanel />
      <PermissionsPanel />
      <HooksPanel />
      <RemoteBridgePanel />
      <RemoteRelayPanel />
      <SystemPanel />
      <ThemePicker />
      <Updates />
    </section>
  );
}

function ThemePicker() {
  const [theme, choose] = useState(storedTheme);
  return (
    <fieldset class="panel">
      <legend>Appearance</legend>
      <div class="segmented" role="radiogroup" aria-label="Theme">
        {THEMES.map(({ value, label }) => (
          <button
            key={value}
            role="radio"
            aria-checked={theme === value}
            class={theme === value ? 'selected' : ''}
            onClick={() => {
              setTheme(value);
              choose(value);
            }}
          >
            {label}
          </button>
        ))}
      </div>
    </fieldset>
  );
}

type UpdateState =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'current' }
  | { kind: 'available'; update: Update }
  | { kind: 'installing'; progress: UpdateProgress }
  | { kind: 'checkFailed'; message: string }
  | { kind: 'failed'; message: string };

function Updates() {
  const [state, setState] = useState<UpdateState>({ kind: 'idle' });

  const checkNow = async () => {
    setState({ kind: 'checking' });
    const { check } = await import('../../updater');
    try {
      const update = await check();
      setState(update ? { kind: 'available', update } : { kind: 'current' });
    } catch (error) {
      setState({ kind: 'checkFailed', message: errorText(error) });
    }
  };

  const install = async (update: Update) => {
    const { downloadAndInstall } = await import('../../updater');
    try {
      await downloadAndInstall(update, (progress) => setState({ kind: 'installing', progress }));
    } catch (error) {
      setState({ kind: 'failed', message: String(error) });
    }
  };

  return (
    <fieldset class="panel">
      <legend>Updates</legend>
      <p>Kestrune {__APP_VERSION__}</p>
      {state.kind === 'checking' && <p>Looking for a newer version…</p>}
      {state.kind === 'current' && <p>No newer version was found.</p>}
      {state.kind === 'checkFailed' && (
        <p class="error">The update check failed, so whether a newer version exists is not known: {state.message}</p>
      )}
      {state.kind === 'failed' && <p class="error">The update failed: {state.message}</p>}
      {state.kind === 'available' && (
        <p>
          Version {state.update.version} is available.{' '}
          <button onClick={() => install(state.update)}>Install and restart</button>
        </p>
      )}
      {state.kind === 'installing' && (
        <p>
          {state.progress.status === 'ready'
            ? `Version ${state.progress.version} is installed; restarting…`
            : `Downloading version ${state.progress.version}: ${state.progress.percent}%`}
        </p>
      )}
      {(state.kind === 'idle' || state.kind === 'current' || state.kind === 'checkFailed' || state.kind === 'failed') && (
        <button onClick={checkNow}>Check for updates</button>
      )}
    </fieldset>
  );
}
