// The profile form's tool fields: the preset chosen from the registry's presets, and the enabled
// tools ticked in the registry's categories, each with its label and permission class. Names the
// registry does not list (kept from an older profile) stay ticked under "Other".

import { PERMISSION_LABELS, type ToolRegistry, groupTools } from './tool_registry';
import { counted } from '../../controls/plural';

export function PresetPicker(props: { registry: ToolRegistry; value: string; onChange: (preset: string) => void }) {
  const known = props.value === '' || props.registry.presets.some((preset) => preset.id === props.value);
  const chosen = props.registry.presets.find((preset) => preset.id === props.value);
  return (
    <>
      <div class="field-row">
        <label for="profile-preset">Tool preset</label>
        <select
          id="profile-preset"
          value={props.value}
          onChange={(event) => props.onChange((event.target as HTMLSelectElement).value)}
        >
          <option value="">None</option>
          {props.registry.presets.map((preset) => (
            <option key={preset.id} value={preset.id}>
              {preset.label}
            </option>
          ))}
          {!known && <option value={props.value}>{props.value}</option>}
        </select>
      </div>
      {chosen && <p class="hint indent">{chosen.description}</p>}
    </>
  );
}

export function ToolPicker(props: {
  registry: ToolRegistry;
  value: readonly string[];
  onToggle: (name: string, on: boolean) => void;
}) {
  const chosen = new Set(props.value);
  const listed = new Set(props.registry.tools.map((tool) => tool.name));
  const others = props.value.filter((name) => !listed.has(name));
  const toggle = props.onToggle;
  return (
    <div class="tool-picker" data-field="enabled-tools">
      <p class="hint">{chosen.size === 0 ? 'No tools ticked: the preset decides.' : `${counted(chosen.size, 'tool')} enabled.`}</p>
      {groupTools(props.registry).map((group) => (
        <fieldset key={group.id} class="tool-group" data-category={group.id}>
          <legend>{group.label}</legend>
          {group.tools.map((tool) => (
            <label key={tool.name} class="check tool-choice" for={`tool-${tool.name}`} data-tool={tool.name}>
              <input
                id={`tool-${tool.name}`}
                type="checkbox"
                checked={chosen.has(tool.name)}
                onChange={(event) => toggle(tool.name, (event.target as HTMLInputElement).checked)}
              />
              <span class="tool-label">{tool.label}</span>
              <span class={`badge permission ${tool.permission}`}>{PERMISSION_LABELS[tool.permission]}</span>
            </label>
          ))}
        </fieldset>
      ))}
      {others.length > 0 && (
        <fieldset class="tool-group" data-category="other">
          <legend>Other</legend>
          {others.map((name) => (
            <label key={name} class="check tool-choice" for={`tool-${name}`} data-tool={name}>
              <input
                id={`tool-${name}`}
                type="checkbox"
                checked={chosen.has(name)}
                onChange={(event) => toggle(name, (event.target as HTMLInputElement).checked)}
              />
              <span class="tool-label">{name}</span>
            </label>
          ))}
        </fieldset>
      )}
    </div>
  );
}
