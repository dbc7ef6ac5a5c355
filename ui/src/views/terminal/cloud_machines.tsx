// Cloud machines of the maker's compute service: the templates with their prices, provisioning
// one, the user's machines with their state, moving one to another template, tearing one down
// after a confirmation, running a command on one, and opening an SSH terminal to it.

import { useCallback, useState } from 'preact/hooks';

import { CheckField } from '../../controls/check_field';
import { ErrorText } from '../../controls/error_text';
import { dollars } from '../../controls/numbers';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { type ComputeInstance, type VmTemplate, computeCommands, instanceIdOf } from './compute_commands';
import { startSsh } from './ssh_sessions';

function shown(value: unknown): string {
  return typeof value === 'string' ? value : JSON.stringify(value, null, 2);
}

function Templates({ templates }: { templates: VmTemplate[] }) {
  if (templates.length === 0) return <p class="muted">The service offers no templates.</p>;
  return (
    <table class="compute-templates">
      <thead>
        <tr>
          <th>Template</th>
          <th>Machine</th>
          <th>CPUs</th>
          <th>Memory</th>
          <th>GPU</th>
          <th>Per hour</th>
          <th>Spot per hour</th>
        </tr>
      </thead>
      <tbody>
        {templates.map((t) => (
          <tr key={t.id} data-template={t.id} title={t.description}>
            <td>{t.label}</td>
            <td>{t.machineType}</td>
            <td>{t.vcpus}</td>
            <td>{t.memoryGb} GB</td>
            <td>{t.gpuType ? `${t.gpuCount ?? 1} × ${t.gpuType} (${t.vramGb} GB)` : '—'}</td>
            <td>{dollars(t.hourlyUsd)}</td>
            <td>{t.spotAllowed && t.spotHourlyUsd !== null ? dollars(t.spotHourlyUsd) : '—'}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function ProvisionForm({ templates, onDone }: { templates: VmTemplate[]; onDone: () => void }) {
  const [template, setTemplate] = useState('');
  const [zone, setZone] = useState('');
  const [spot, setSpot] = useState(false);
  const [workspace, setWorkspace] = useState('');
  const [minutes, setMinutes] = useState('');
  const [answer, setAnswer] = useState<string | null>(null);
  const action = useAction();
  const chosen = templates.find((t) => t.id === template) ?? templates[0];
  const provision = () =>
    action.run(async () => {
      if (!chosen) return;
      const limit = minutes.trim() === '' ? null : Number(minutes);
      if (limit !== null && !Number.isInteger(limit)) throw new Error('Auto tear-down takes whole minutes.');
      const reply = await computeCommands.provision({
        template: chosen.id,
        zone: zone.trim() === '' ? null : zone.trim(),
        spot: chosen.spotAllowed ? spot : null,
        workspaceGcs: workspace.trim() === '' ? null : workspace.trim(),
        autoTeardownMinutes: limit,
      });
      setAnswer(reply === null ? 'Provisioning started.' : shown(reply));
      onDone();
    });
  return (
    <form
      class="compute-provision"
      onSubmit={(event) => {
        event.preventDefault();
        void provision();
      }}
    >
      <div class="field-row">
        <label for="compute-template">Template</label>
        <select
          id="compute-template"
          value={chosen?.id ?? ''}
          onChange={(event) => setTemplate((event.target as HTMLSelectElement).value)}
        >
          {templates.map((t) => (
            <option key={t.id} value={t.id}>
              {t.label} — {dollars(t.hourlyUsd)}/h
            </option>
          ))}
        </select>
      </div>
      <TextField id="compute-zone" label="Zone" placeholder="the service's choice" value={zone} onInput={setZone} />
      {chosen?.spotAllowed && (
        <CheckField id="compute-spot" label="Spot capacity (cheaper, may be reclaimed)" checked={spot} onChange={setSpot} />
      )}
      <TextField id="compute-workspace" label="Workspace" placeholder="gs://bucket/folder" value={workspace} onInput={setWorkspace} />
      <TextField id="compute-teardown-minutes" label="Auto tear-down (minutes)" placeholder="never" value={minutes} onInput={setMinutes} />
      <button type="submit" class="primary" disabled={action.busy || !chosen}>
        Provision
      </button>
      <ErrorText text={action.error} />
      {answer && <pre class="compute-answer" data-compute-answer="provision">{answer}</pre>}
    </form>
  );
}

function InstanceRow(props: { instance: ComputeInstance; templates: VmTemplate[]; onChanged: () => void }) {
  const id = instanceIdOf(props.instance);
  const [status, setStatus] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [target, setTarget] = useState('');
  const [command, setCommand] = useState('');
  const [ran, setRan] = useState<string | null>(null);
  const [publicKey, setPublicKey] = useState<string | null>(null);
  const action = useAction();
  const refresh = () => action.run(async () => setStatus(shown(await computeCommands.status(id))));
  const ssh = () => action.run(async () => void (await startSsh(id, props.instance.name ?? id)));
  const transfer = () =>
    action.run(async () => {
      const to = target || props.templates[0]?.id;
      if (!to) return;
      const reply = await computeCommands.transfer({ fromInstanceId: id, toTemplate: to, zone: null, spot: null });
      setStatus(reply === null ? `Moving to ${to}.` : shown(reply));
      props.onChanged();
    });
  const teardown = () =>
    action.run(async () => {
      await computeCommands.teardown(id);
      setConfirming(false);
      props.onChanged();
    });
  const run = () => action.run(async () => setRan(shown(await computeCommands.execute(id, command))));
  const makeKey = () => action.run(async () => setPublicKey(await computeCommands.keygen(id)));
  const installKey = () =>
    action.run(async () => {
      await computeCommands.installKey(id);
      setStatus('SSH key installed.');
    });
  return (
    <li class="compute-instance" data-instance={id}>
      <div class="row spread">
        <strong>{props.instance.name ?? id}</strong>
        <span class="muted">
          {[props.instance.status, props.instance.templateId ?? props.instance.template, props.instance.externalIp]
            .filter(Boolean)
            .join(' · ')}
        </span>
      </div>
      <div class="row">
        <button onClick={() => void refresh()} disabled={action.busy}>
          Status
        </button>
        <button class="primary" onClick={() => void ssh()} disabled={action.busy}>
          Open SSH
        </button>
        <select
          aria-label={`Move ${id} to template`}
          value={target || props.templates[0]?.id || ''}
          onChange={(event) => setTarget((event.target as HTMLSelectElement).value)}
        >
          {props.templates.map((t) => (
            <option key={t.id} value={t.id}>
              {t.label}
            </option>
          ))}
        </select>
        <button onClick={() => void transfer()} disabled={action.busy || props.templates.length === 0}>
          Move
        </button>
        <button class="danger" onClick={() => setConfirming(true)} disabled={action.busy}>
          Tear down
        </button>
      </div>
      <div class="row">
        <button onClick={() => void makeKey()} disabled={action.busy}>
          New SSH key
        </button>
        <button onClick={() => void installKey()} disabled={action.busy}>
          Install SSH key
        </button>
      </div>
      {confirming && (
        <div class="confirm" role="group" aria-label={`Tear down ${id}`}>
          <span>Tear down {id}? The machine and its disk are deleted.</span>
          <button class="danger" disabled={action.busy} onClick={() => void teardown()}>
            Tear down for good
          </button>
          <button onClick={() => setConfirming(false)}>Keep</button>
        </div>
      )}
      <form
        class="row"
        onSubmit={(event) => {
          event.preventDefault();
          void run();
        }}
      >
        <input
          aria-label={`Command to run on ${id}`}
          placeholder="command to run"
          value={command}
          onInput={(event) => setCommand((event.target as HTMLInputElement).value)}
        />
        <button type="submit" disabled={action.busy}>
          Run
        </button>
      </form>
      <ErrorText text={action.error} />
      {status && <pre class="compute-answer" data-compute-answer="status">{status}</pre>}
      {ran && <pre class="compute-answer" data-compute-answer="execute">{ran}</pre>}
      {publicKey && <pre class="compute-answer" data-compute-answer="public-key">{publicKey}</pre>}
    </li>
  );
}

export function CloudMachinesPanel() {
  const loadTemplates = useCallback(() => computeCommands.templates(), []);
  const loadInstances = useCallback(() => computeCommands.instances(), []);
  const templates = useLoaded(loadTemplates);
  const instances = useLoaded(loadInstances);
  const list = templates.value ?? [];
  return (
    <fieldset class="panel" data-panel="cloud-machines">
      <legend>Cloud machines</legend>
      <ErrorText text={templates.error} />
      {templates.value && <Templates templates={list} />}
      {list.length > 0 && <ProvisionForm templates={list} onDone={() => void instances.reload()} />}
      <div class="row spread">
        <h3>Your machines</h3>
        <button onClick={() => void instances.reload()}>Refresh</button>
      </div>
      <ErrorText text={instances.error} />
      {instances.value && instances.value.length === 0 && <p class="muted">No machines.</p>}
      <ul class="compute-instances">
        {(instances.value ?? []).map((instance) => (
          <InstanceRow
            key={instanceIdOf(instance)}
            instance={instance}
            templates={list}
            onChanged={() => void instances.reload()}
          />
        ))}
      </ul>
    </fieldset>
  );
}
