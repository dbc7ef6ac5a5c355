// The agent tool registry the native side lists (get_tool_registry): every tool with its label,
// category and permission class, the named presets and the categories tools are grouped by.

import { invoke } from '../../bridge';

export type {
  RegistryCategory,
  RegistryPreset,
  RegistryTool,
  ToolPermission,
  ToolRegistry,
} from '../../generated/commands';

import type { RegistryTool, ToolPermission, ToolRegistry } from '../../generated/commands';

export const loadToolRegistry = () => invoke('get_tool_registry');

export const PERMISSION_LABELS: Record<ToolPermission, string> = {
  allowed: 'Allowed',
  needs_approval: 'Asks first',
  sandbox_only: 'Sandbox only',
};

export interface ToolGroup {
  id: string;
  label: string;
  tools: RegistryTool[];
}

// Tools by category in the registry's category order; a category without a row (such as "rag")
// is its own group under its id, after the others, in the order its tools first appear.
export function groupTools(registry: ToolRegistry): ToolGroup[] {
  const groups = new Map<string, ToolGroup>();
  for (const category of registry.categories) groups.set(category.id, { ...category, tools: [] });
  const extra = new Map<string, ToolGroup>();
  for (const tool of registry.tools) {
    const group = groups.get(tool.category) ?? extra.get(tool.category);
    if (group) group.tools.push(tool);
    else extra.set(tool.category, { id: tool.category, label: tool.category, tools: [tool] });
  }
  return [...groups.values(), ...extra.values()].filter((group) => group.tools.length > 0);
}

// The enabled tools after ticking or unticking `name`: the registry's order first, then names the
// registry does not list, in their own order.
export function toggledTools(registry: ToolRegistry, current: readonly string[], name: string, on: boolean): string[] {
  const next = new Set(current);
  if (on) next.add(name);
  else next.delete(name);
  const listed = registry.tools.map((tool) => tool.name);
  const known = new Set(listed);
  const others = [...current, name].filter((tool, index, all) => !known.has(tool) && all.indexOf(tool) === index);
  return [...listed.filter((tool) => next.has(tool)), ...others.filter((tool) => next.has(tool))];
}
