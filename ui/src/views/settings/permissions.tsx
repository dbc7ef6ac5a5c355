// How tool calls of agents are approved: the mode, and forgetting the tools trusted in this run.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { type PermissionMode, permissionCommands } from '../../permissions/commands';

const MODES: readonly { value: PermissionMode; label: string; note: string }[] = [
  { value: 'standard', label: 'Ask every time', note: 'Every call that changes something is asked.' },
  { value: 'trust_session', label: 'Trust per run', note: 'A tool approved once runs unasked until the run ends.' },
  { value: 'skip_all', label: 'Never ask', note: 'Every call runs unasked. Refused commands stay refused.' },
];

export function PermissionsPanel() {
  const mode = useLoaded(permissionCommands.mode);
  const action = useAction();
  const [message, setMessage] = useState<string | null>(null);
  const choose = (value: PermissionMode) =>
    action.run(async () => {
      setMessage(null);
      await permissionCommands.setMode(value);
      await mode.reload();
    });
  const forget = () =>
    action.run(async () => {
      await permissionCommands.forgetTrusted();
      setMessage('Trusted tools forgotten: each asks again.');
    });
  const current = MODES.find((m) => m.value === mode.value);
  return (
    <fieldset class="panel" data-panel="permissions">
      <legend>Permissions</legend>
      <div class="segmented" role="radiogroup" aria-label="Approval mode">
        {MODES.map(({ value, label }) => (
          <button
            key={value}
            role="radio"
            data-mode={value}
            aria-checked={mode.value === value}
            class={mode.value === value ? 'selected' : ''}
            disabled={action.busy}
            onClick={() => choose(value)}
          >
            {label}
          </button>
        ))}
      </div>
      {current && <p class="muted">{current.note}</p>}
      <ErrorText text={mode.error ?? action.error} />
      <div class="row">
        <button onClick={forget} disabled={action.busy}>
          Forget trusted tools
        </button>
      </div>
      {message && (
        <p class="muted" role="status">
          {message}
        </p>
      )}
    </fieldset>
  );
}
