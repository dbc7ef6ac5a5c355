// The agent hooks editor: every hook field and action kind. The list lives in the page's store
// and goes with each agent run as `hooks`.

import {
  type AgentHook, HOOK_ACTION_TYPES, HOOK_TRIGGERS, type HookAction, setAgentHooks, useAgentHooks,
} from '../../stores/agent_hooks';

const TRIGGER_LABELS: Record<AgentHook['trigger'], string> = {
  tool_completed: 'After a tool call',
  iteration_end: 'End of each iteration',
  session_end: 'End of the session',
  pre_tool_use: 'Before a tool call',
  stop: 'When the agent would stop',
};

function blankAction(type: HookAction['type']): HookAction {
  switch (type) {
    case 'command':
      return { type, command: '' };
    case 'notify':
      return { type, message: '' };
    default:
      return { type };
  }
}

// A whole non-negative number, or nothing when the field is empty or not one.
function count(text: string): number | undefined {
  return /^\d+$/.test(text.trim()) ? Number(text.trim()) : undefined;
}

function text(value: string): string | undefined {
  return value === '' ? undefined : value;
}

function ActionFields({ action, onChange }: { action: HookAction; onChange: (action: HookAction) => void }) {
  switch (action.type) {
    case 'command':
      return (
        <>
          <label>
            Command
            <input data-field="command" value={action.command} onInput={(e) => onChange({ ...action, command: e.currentTarget.value })} />
          </label>
          <label>
            Time limit (seconds, at most 120)
            <input
              data-field="timeout_secs"
              inputMode="numeric"
              value={action.timeout_secs ?? ''}
              onInput={(e) => onChange({ ...action, timeout_secs: count(e.currentTarget.value) })}
            />
          </label>
        </>
      );
    case 'notify':
      return (
        <label>
          Message
          <input data-field="message" value={action.message} onInput={(e) => onChange({ ...action, message: e.currentTarget.value })} />
        </label>
      );
    case 'lint':
      return (
        <>
          <label>
            Linter
            <select data-field="linter" value={action.linter ?? ''} onChange={(e) => onChange({ ...action, linter: text(e.currentTarget.value) })}>
              <option value="">Detect from the project</option>
              <option value="tsc">TypeScript (tsc)</option>
              <option value="eslint">ESLint</option>
              <option value="biome">Biome</option>
              <option value="cargo">cargo check</option>
            </select>
          </label>
          <label class="check">
            <input type="checkbox" data-field="fix" checked={action.fix === true} onChange={(e) => onChange({ ...action, fix: e.currentTarget.checked })} />{' '}
            Fix what it can
          </label>
        </>
      );
    case 'screenshot':
      return (
        <>
          <label>
            Page address (empty: the screen)
            <input data-field="url" value={action.url ?? ''} onInput={(e) => onChange({ ...action, url: text(e.currentTarget.value) })} />
          </label>
          <label>
            Delay (ms, 1 to 30000)
            <input
              data-field="delay_ms"
              inputMode="numeric"
              value={action.delay_ms ?? ''}
              onInput={(e) => onChange({ ...action, delay_ms: count(e.currentTarget.value) })}
            />
          </label>
        </>
      );
    case 'workflow':
      return (
        <label>
          Workflow state file (empty: .agent-state/workflow.json)
          <input
            data-field="workflow_path"
            value={action.workflow_path ?? ''}
            onInput={(e) => onChange({ ...action, workflow_path: text(e.currentTarget.value) })}
          />
        </label>
      );
  }
}

function HookEditor({ hook, index, onChange, onRemove }: {
  hook: AgentHook; index: number; onChange: (hook: AgentHook) => void; onRemove: () => void;
}) {
  const filter = (hook.toolFilter ?? []).join(', ');
  return (
    <li class="hook" data-hook={index}>
      <div class="row">
        <label>
          Name
          <input data-field="name" value={hook.name} onInput={(e) => onChange({ ...hook, name: e.currentTarget.value })} />
        </label>
        <label class="check">
          <input type="checkbox" data-field="enabled" checked={hook.enabled} onChange={(e) => onChange({ ...hook, enabled: e.currentTarget.checked })} />{' '}
          Enabled
        </label>
        <button onClick={onRemove}>Remove</button>
      </div>
      <label>
        When
        <select data-field="trigger" value={hook.trigger} onChange={(e) => onChange({ ...hook, trigger: e.currentTarget.value as AgentHook['trigger'] })}>
          {HOOK_TRIGGERS.map((trigger) => (
            <option key={trigger} value={trigger}>
              {TRIGGER_LABELS[trigger]}
            </option>
          ))}
        </select>
      </label>
      <label>
        Only for tools (comma separated; empty: every tool)
        <input
          data-field="toolFilter"
          value={filter}
          onChange={(e) => {
            const names = e.currentTarget.value.split(',').map((n) => n.trim()).filter(Boolean);
            onChange({ ...hook, toolFilter: names.length ? names : undefined });
          }}
        />
      </label>
      <label>
        Action
        <select
          data-field="type"
          value={hook.action.type}
          onChange={(e) => onChange({ ...hook, action: blankAction(e.currentTarget.value as HookAction['type']) })}
        >
          {HOOK_ACTION_TYPES.map((type) => (
            <option key={type} value={type}>
              {type}
            </option>
          ))}
        </select>
      </label>
      <ActionFields action={hook.action} onChange={(action) => onChange({ ...hook, action })} />
    </li>
  );
}

export function HooksPanel() {
  const hooks = useAgentHooks();
  const replace = (index: number, hook: AgentHook) => setAgentHooks(hooks.map((h, i) => (i === index ? hook : h)));
  const add = () =>
    setAgentHooks([...hooks, { name: `Hook ${hooks.length + 1}`, enabled: true, trigger: 'tool_completed', action: blankAction('notify') }]);
  return (
    <fieldset class="panel" data-panel="hooks">
      <legend>Agent hooks</legend>
      {hooks.length === 0 && <p class="muted">No hooks: agent runs go without them.</p>}
      <ol class="hooks">
        {hooks.map((hook, index) => (
          <HookEditor
            key={index}
            hook={hook}
            index={index}
            onChange={(next) => replace(index, next)}
            onRemove={() => setAgentHooks(hooks.filter((_, i) => i !== index))}
          />
        ))}
      </ol>
      <button onClick={add}>Add hook</button>
    </fieldset>
  );
}
