// The container sandbox agents can work in: which engines this machine has (and starting an
// engine's service), the settings, start and stop, the status, and building the sandbox image.
// While it runs, the agents' file tools stay inside its folder.

import { useEffect, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import {
  type ContainerRuntime,
  type RuntimeInfo,
  type SandboxConfig,
  type SandboxStatus,
  sandboxCommands,
} from './sandbox_commands';

interface Form {
  hostDir: string;
  backend: ContainerRuntime;
  containerName: string;
  imageName: string;
  cpuLimit: string;
  memoryLimit: string;
  networkMode: string;
  toolkitMount: string;
}

const DEFAULTS: Form = {
  hostDir: '',
  backend: 'docker',
  containerName: 'kestrune_sandbox',
  imageName: 'kestrune-sandbox:latest',
  cpuLimit: '4',
  memoryLimit: '8g',
  networkMode: 'bridge',
  toolkitMount: '',
};

function formOf(config: SandboxConfig): Form {
  const backend = config.backendConfig.type === 'container' ? config.backendConfig : null;
  return {
    hostDir: config.hostDir,
    backend: backend?.backend ?? 'docker',
    containerName: backend?.containerName ?? DEFAULTS.containerName,
    imageName: backend?.imageName ?? DEFAULTS.imageName,
    cpuLimit: String(config.cpuLimit),
    memoryLimit: config.memoryLimit,
    networkMode: config.networkMode,
    toolkitMount: config.toolkitMount ?? '',
  };
}

export function configOf(form: Form, enabled: boolean): SandboxConfig {
  return {
    enabled,
    hostDir: form.hostDir.trim(),
    cpuLimit: Number(form.cpuLimit),
    memoryLimit: form.memoryLimit.trim(),
    networkMode: form.networkMode.trim(),
    backendConfig: {
      type: 'container',
      backend: form.backend,
      containerName: form.containerName.trim(),
      imageName: form.imageName.trim(),
    },
    toolkitMount: form.toolkitMount.trim() === '' ? null : form.toolkitMount.trim(),
  };
}

function Runtimes() {
  const [runtimes, setRuntimes] = useState<RuntimeInfo[] | null>(null);
  const [started, setStarted] = useState<string | null>(null);
  const action = useAction();
  const detect = () =>
    action.run(async () => {
      setRuntimes(await sandboxCommands.runtimes());
    });
  const startService = (name: string) =>
    action.run(async () => {
      setStarted(await sandboxCommands.startService(name));
      setRuntimes(await sandboxCommands.runtimes());
    });
  return (
    <div class="card" data-sandbox-runtimes>
      <h3>Engines</h3>
      <button disabled={action.busy} onClick={() => void detect()}>
        Detect engines
      </button>
      <ul>
        {(runtimes ?? []).map((runtime) => (
          <li key={runtime.name} data-runtime={runtime.name}>
            <strong>{runtime.name}</strong>{' '}
            {runtime.available ? runtime.version : 'not installed'}
            {runtime.available && runtime.name !== 'firecracker' && (
              <>
                {' · '}
                {runtime.daemonRunning ? 'service running' : 'service stopped'}
                {!runtime.daemonRunning && (
                  <button disabled={action.busy} onClick={() => void startService(runtime.name)}>
                    Start service
                  </button>
                )}
              </>
            )}
            {runtime.name === 'firecracker' && runtime.version !== '' && !runtime.available && ' (no /dev/kvm)'}
          </li>
        ))}
      </ul>
      {started && <p data-sandbox-service>{started}</p>}
      <ErrorText text={action.error} />
    </div>
  );
}

export function SandboxPanel() {
  const [form, setForm] = useState<Form>(DEFAULTS);
  const [status, setStatus] = useState<SandboxStatus | null>(null);
  const [built, setBuilt] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const action = useAction();
  const refresh = async () => setStatus(await sandboxCommands.status());
  useEffect(() => {
    void action.run(async () => {
      const stored = await sandboxCommands.config();
      if (stored) setForm(formOf(stored));
      await refresh();
    });
  }, []);
  const update = (change: Partial<Form>) => {
    setSaved(false);
    setForm((current) => ({ ...current, ...change }));
  };
  const cpuValid = Number.isFinite(Number(form.cpuLimit)) && Number(form.cpuLimit) > 0;
  const ready = form.hostDir.trim() !== '' && form.containerName.trim() !== '' && form.imageName.trim() !== '' && cpuValid;
  const save = () =>
    action.run(async () => {
      await sandboxCommands.save(configOf(form, status?.running ?? false));
      setSaved(true);
    });
  const start = () =>
    action.run(async () => {
      await sandboxCommands.start(configOf(form, true));
      await refresh();
    });
  const stop = () =>
    action.run(async () => {
      await sandboxCommands.stop();
      await refresh();
    });
  const build = () =>
    action.run(async () => {
      setBuilt(null);
      setBuilt(await sandboxCommands.buildImage());
      await refresh();
    });
  return (
    <fieldset class="panel" data-panel="sandbox">
      <legend>Sandbox</legend>
      <p class="hint">
        One container with your project folder at /workspace. While it runs, agents run their commands inside it and
        their file tools stay in that folder.
      </p>
      <Runtimes />
      <div class="card" data-sandbox-settings>
        <h3>Settings</h3>
        <TextField id="sandbox-host" label="Project folder" value={form.hostDir} onInput={(hostDir) => update({ hostDir })} />
        <div class="field-row">
          <label for="sandbox-engine">Engine</label>
          <select
            id="sandbox-engine"
            value={form.backend}
            onChange={(event) => update({ backend: (event.target as HTMLSelectElement).value as ContainerRuntime })}
          >
            <option value="docker">docker</option>
            <option value="podman">podman</option>
          </select>
        </div>
        <TextField
          id="sandbox-container"
          label="Container name"
          value={form.containerName}
          onInput={(containerName) => update({ containerName })}
        />
        <TextField id="sandbox-image" label="Image" value={form.imageName} onInput={(imageName) => update({ imageName })} />
        <TextField id="sandbox-cpus" label="CPUs" value={form.cpuLimit} onInput={(cpuLimit) => update({ cpuLimit })} />
        <TextField
          id="sandbox-memory"
          label="Memory"
          value={form.memoryLimit}
          onInput={(memoryLimit) => update({ memoryLimit })}
        />
        <TextField
          id="sandbox-network"
          label="Network"
          value={form.networkMode}
          onInput={(networkMode) => update({ networkMode })}
        />
        <TextField
          id="sandbox-toolkit"
          label="Toolkit folder"
          placeholder="optional, mounted read-only at /toolkit"
          value={form.toolkitMount}
          onInput={(toolkitMount) => update({ toolkitMount })}
        />
        {!cpuValid && <p class="hint">CPUs must be a number above 0.</p>}
        <div class="row">
          <button disabled={action.busy || !ready} onClick={() => void save()}>
            Save settings
          </button>
          <button class="primary" disabled={action.busy || !ready} onClick={() => void start()}>
            Start sandbox
          </button>
          <button disabled={action.busy} onClick={() => void stop()}>
            Stop sandbox
          </button>
          <button disabled={action.busy} onClick={() => void build()}>
            Build image
          </button>
        </div>
        {saved && <p data-sandbox-saved>Settings saved.</p>}
      </div>
      <div class="card" data-sandbox-status>
        <h3>Status</h3>
        {status === null ? (
          <p class="muted">Reading the status…</p>
        ) : (
          <p data-sandbox-state>
            {status.running
              ? `Running: ${status.containerName} on ${status.backend ?? 'an engine'}, up ${status.uptimeSecs} s`
              : `Not running (${status.containerName})`}
            {' · '}
            {status.imageExists ? 'image present' : 'image missing'}
          </p>
        )}
        <button disabled={action.busy} onClick={() => void action.run(refresh)}>
          Refresh status
        </button>
      </div>
      {built && <pre class="sandbox-build" data-sandbox-built>{built}</pre>}
      <ErrorText text={action.error} />
    </fieldset>
  );
}
