// @vitest-environment happy-dom
// The Roles & Skills page against a stand-in for the native profile store that keeps profiles
// the way the real one does: one record per id, listed newest first, `updatedAt` stamped on
// save, ids holding "/" refused.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { findRoute } from '../../routes';
import {
  NativeStandIn, button, click, find, keyStatus, mount, root, settle, show, type, unmount,
} from '../../test_support/page_harness';
import type { AgentProfile } from './commands';
import { RolesSkillsView } from './page';
import type { ToolRegistry } from './tool_registry';

// A slice of the native tool registry, in its answer's shape: two categories with rows, and a
// category ("rag") without one.
const REGISTRY: ToolRegistry = {
  tools: [
    { name: 'read_file', label: 'Read File', category: 'file_ops', permission: 'allowed' },
    { name: 'write_file', label: 'Write File', category: 'file_ops', permission: 'needs_approval' },
    { name: 'rag_retrieve', label: 'RAG Retrieve', category: 'rag', permission: 'allowed' },
    { name: 'browser_click', label: 'Browser Click', category: 'browser', permission: 'sandbox_only' },
  ],
  presets: [
    { id: 'full', label: 'Full Power', description: 'All tools enabled — maximum capability', tools: [] },
    { id: 'read-only', label: 'Read Only', description: 'No writes, no execution — safe observation only',
      tools: ['read_file'] },
  ],
  categories: [
    { id: 'file_ops', label: 'File Operations' },
    { id: 'browser', label: 'Browser' },
    { id: 'document', label: 'Document' },
  ],
};

// The record's keys in the order the store writes them.
const KEYS = [
  'id', 'name', 'description', 'avatarUrl', 'defaultModel', 'provider', 'systemPrompt', 'toolPreset',
  'enabledTools', 'linkedCollectionIds', 'defaultSandboxPath', 'gitBranchPrefix', 'memoryScope', 'voiceConfig',
  'mcpServers', 'dailyBudgetUsd', 'createdAt', 'updatedAt',
];

function stored(fields: Partial<AgentProfile> & { id: string; name: string }): AgentProfile {
  return {
    description: '',
    avatarUrl: null,
    defaultModel: 'claude-opus-4-6',
    provider: 'anthropic',
    systemPrompt: null,
    toolPreset: null,
    enabledTools: null,
    linkedCollectionIds: [],
    defaultSandboxPath: null,
    gitBranchPrefix: null,
    memoryScope: 'global',
    voiceConfig: null,
    mcpServers: null,
    dailyBudgetUsd: null,
    createdAt: 1000,
    updatedAt: 1000,
    ...fields,
  };
}

class FakeNative extends NativeStandIn {
  files = new Map<string, AgentProfile>();
  clock = 5_000_000;

  constructor() {
    super();
    this.answers.set('list_profiles', () => [...this.files.values()].sort((a, b) => b.createdAt - a.createdAt));
    this.answers.set('load_profile', ({ id }) => {
      const profile = this.files.get(String(id));
      if (!profile) return Promise.reject(`Failed to read profile ${id}: No such file or directory (os error 2)`);
      return structuredClone(profile);
    });
    this.answers.set('save_profile', ({ profile }) => {
      const record = structuredClone(profile);
      if (record.id.includes('/'))
        return Promise.reject(`Invalid profile id '${record.id}': an id cannot contain a path separator`);
      record.updatedAt = ++this.clock;
      this.files.set(record.id, record);
      return record;
    });
    this.answers.set('delete_profile', ({ id }) => {
      this.files.delete(String(id));
      return null;
    });
    this.answers.set('list_skills', () => []);
    this.answers.set('anthropic_skill_list', () => []);
    this.answers.set('get_api_key_status', () => keyStatus({ anthropic: true }));
    this.answers.set('get_tool_registry', () => structuredClone(REGISTRY) as never);
    this.answers.set('get_all_models', () => [
      { id: 'grok-4-1-fast-non-reasoning', provider: 'xAI', category: 'text', isDefault: true, envVar: 'XAI_API_KEY' },
      { id: 'gpt-5.2', provider: 'OpenAI', category: 'text', isDefault: true, envVar: 'OPENAI_API_KEY' },
      { id: 'gpt-image-1', provider: 'OpenAI', category: 'image', isDefault: true, envVar: 'OPENAI_API_KEY' },
    ]);
  }

  protected override unanswered(cmd: string) {
    return Promise.reject(`unknown command ${cmd}`);
  }
}

let native: FakeNative;

beforeEach(() => {
  native = new FakeNative();
  mount(native);
});

afterEach(unmount);

async function showPage() {
  await show(<RolesSkillsView info={findRoute('/roles-skills')!} />);
}

const rows = () =>
  [...root.querySelectorAll<HTMLElement>('[data-profile]')].map((row) => ({
    id: row.dataset.profile,
    name: row.querySelector('.profile-name')?.textContent,
    description: row.querySelector('.profile-description')?.textContent ?? null,
    model: row.querySelector('.profile-model')?.textContent,
  }));

describe('the hosted skills without a key', () => {
  it('says which key they need and asks the Anthropic API nothing', async () => {
    native.answers.set('get_api_key_status', () => keyStatus({ xai: true }));
    await showPage();
    expect(find('[data-panel=hosted-skills] [data-key-needed]').textContent).toBe(
      'Hosted skills need an Anthropic key: add it in Settings → API keys.');
    expect(root.querySelector('.error')).toBeNull();
    expect(native.calls.filter((c) => c.cmd.startsWith('anthropic_skill_'))).toEqual([]);
  });

  it('opens with the key held', async () => {
    await showPage();
    expect(root.querySelector('[data-key-needed]')).toBeNull();
    expect(native.sent('anthropic_skill_list')).toHaveLength(1);
  });
});

describe('the profile list', () => {
  it('shows every stored profile, newest first, with its model and provider', async () => {
    native.files.set('old', stored({ id: 'old', name: 'Archivist', createdAt: 100 }));
    native.files.set('new', stored({
      id: 'new', name: 'Reviewer', description: 'Reads pull requests', defaultModel: 'gpt-5.2', provider: 'openai',
      createdAt: 300,
    }));
    native.files.set('odd', stored({
      id: 'odd', name: 'Local', provider: 'ollama', defaultModel: 'llama3', createdAt: 200,
    }));
    await showPage();

    expect(rows()).toEqual([
      { id: 'new', name: 'Reviewer', description: 'Reads pull requests', model: 'gpt-5.2 · OpenAI' },
      { id: 'odd', name: 'Local', description: null, model: 'llama3 · ollama' },
      { id: 'old', name: 'Archivist', description: null, model: 'claude-opus-4-6 · Anthropic' },
    ]);
  });

  it('reloads when an agent saves a profile', async () => {
    await showPage();
    expect(root.textContent).toContain('No profiles yet.');

    native.files.set('profile-agent', stored({ id: 'profile-agent', name: 'Made by an agent', createdAt: 2000 }));
    native.emit('profiles-changed', null);
    await settle();

    expect(rows().map((row) => row.name)).toEqual(['Made by an agent']);
    expect(native.sent('list_profiles')).toHaveLength(2);
  });
});

describe('saving', () => {
  it('sends a new profile as the whole record, under the store’s keys, and lists it', async () => {
    await showPage();
    await click(button('New profile'));
    await type('#profile-name', '  Release captain ');
    await type('#profile-description', 'Cuts releases');
    await type('#profile-id', 'release-captain');
    await type('#profile-provider', 'openai');
    expect(find<HTMLInputElement>('#profile-model').value).toBe('gpt-5.2');
    await type('#profile-prompt', 'You ship.\n');
    await type('#profile-preset', 'read-only');
    find<HTMLInputElement>('#tool-write_file').click();
    find<HTMLInputElement>('#tool-read_file').click();
    await settle();
    await type('#profile-collections', 'docs-1,docs-2');
    await type('#profile-sandbox', '/home/ada/app');
    await type('#profile-branch', 'release/');
    await type('#profile-memory', 'session');
    await type('#profile-voice', 'ara');
    await type('#profile-budget', '2.5');
    await click(button('Add MCP server'));
    await type('#mcp-0-url', 'https://mcp.example.com/mcp');
    await type('#mcp-0-tools', 'search');
    await type('#mcp-0-authorization', 'Bearer mcp-secret-77');
    find<HTMLInputElement>('#mcp-0-risk').click();
    await settle();
    const before = Date.now();
    await click(button('Save'));

    const [{ profile }] = native.sent('save_profile');
    expect(Object.keys(profile)).toEqual(KEYS);
    expect(profile).toEqual({
      id: 'release-captain',
      name: 'Release captain',
      description: 'Cuts releases',
      avatarUrl: null,
      defaultModel: 'gpt-5.2',
      provider: 'openai',
      systemPrompt: 'You ship.\n',
      toolPreset: 'read-only',
      enabledTools: ['read_file', 'write_file'],
      linkedCollectionIds: ['docs-1', 'docs-2'],
      defaultSandboxPath: '/home/ada/app',
      gitBranchPrefix: 'release/',
      memoryScope: 'session',
      voiceConfig: { voice: 'ara', instructions: null },
      mcpServers: [{
        serverUrl: 'https://mcp.example.com/mcp', serverLabel: null, serverDescription: null,
        allowedToolNames: ['search'], authorization: 'Bearer mcp-secret-77', highRisk: true,
      }],
      dailyBudgetUsd: 2.5,
      createdAt: profile.createdAt,
      updatedAt: profile.updatedAt,
    });
    expect(profile.createdAt).toBeGreaterThanOrEqual(before);

    expect(root.querySelector('[data-panel="profile-form"]')).toBeNull();
    expect(rows()).toEqual([
      { id: 'release-captain', name: 'Release captain', description: 'Cuts releases', model: 'gpt-5.2 · OpenAI' },
    ]);
    expect(root.textContent).toContain('Saved “Release captain”.');
    expect(JSON.stringify({ ...window.localStorage })).not.toContain('mcp-secret-77');
  });

  it('edits a loaded profile keeping its creation time and its stored authorization out of the page', async () => {
    native.files.set('scout', stored({
      id: 'scout', name: 'Scout', createdAt: 1234, enabledTools: [],
      mcpServers: [{
        serverUrl: 'https://tools.example', serverLabel: 'Tools', serverDescription: null,
        allowedToolNames: null, authorization: 'Bearer kept-secret-9', highRisk: false,
      }],
    }));
    await showPage();
    await click(button('Edit', find('[data-profile="scout"]')));

    expect(native.sent('load_profile')).toEqual([{ id: 'scout' }]);
    expect(find<HTMLInputElement>('#profile-id').readOnly).toBe(true);
    expect(find<HTMLInputElement>('#mcp-0-authorization').type).toBe('password');
    expect(find<HTMLInputElement>('#mcp-0-authorization').value).toBe('');
    const fields = [...root.querySelectorAll<HTMLInputElement>('input, textarea')].map((field) => field.value);
    expect(fields.join('\n') + root.innerHTML).not.toContain('kept-secret-9');

    await type('#profile-name', 'Scout II');
    await click(button('Save'));
    const [{ profile }] = native.sent('save_profile');
    expect(profile.createdAt).toBe(1234);
    expect(profile.name).toBe('Scout II');
    expect(profile.enabledTools).toEqual([]);
    expect(profile.mcpServers?.[0].authorization).toBe('Bearer kept-secret-9');

    // Forgetting it sends none.
    await click(button('Edit', find('[data-profile="scout"]')));
    await click(button('Forget', find('[data-mcp-server="0"]')));
    await click(button('Save'));
    expect(native.sent('save_profile')[1].profile.mcpServers?.[0].authorization)
      .toBeNull();
  });

  it('shows the store’s refusal of an id as it comes and keeps the form', async () => {
    await showPage();
    await click(button('New profile'));
    await type('#profile-name', 'Escaper');
    await type('#profile-id', '../outside');
    await click(button('Save'));

    expect(find('[data-panel="profile-form"] [role="alert"]').textContent).toBe(
      "Invalid profile id '../outside': an id cannot contain a path separator",
    );
    expect(find<HTMLInputElement>('#profile-name').value).toBe('Escaper');
    expect(native.files.size).toBe(0);
  });

  it('does not let a new profile take the id of a stored one', async () => {
    native.files.set('scout', stored({ id: 'scout', name: 'Scout' }));
    await showPage();
    await click(button('New profile'));
    await type('#profile-name', 'Impostor');
    await type('#profile-id', 'scout');

    expect(button('Save').disabled).toBe(true);
    expect(root.textContent).toContain('A profile with the id “scout” already exists.');
  });
});

describe('deleting', () => {
  it('asks first, then calls delete_profile with the id and drops the row', async () => {
    native.files.set('a', stored({ id: 'a', name: 'Alpha', createdAt: 2 }));
    native.files.set('b', stored({ id: 'b', name: 'Beta', createdAt: 1 }));
    await showPage();

    await click(button('Delete', find('[data-profile="a"]')));
    expect(native.sent('delete_profile')).toEqual([]);
    await click(button('Keep', find('[data-profile="a"]')));
    expect(native.sent('delete_profile')).toEqual([]);
    expect(rows().map((row) => row.id)).toEqual(['a', 'b']);

    await click(button('Delete', find('[data-profile="a"]')));
    expect(find('[data-profile="a"]').textContent).toContain('Delete this profile?');
    await click(button('Delete', find('[data-profile="a"]')));
    expect(native.sent('delete_profile')).toEqual([{ id: 'a' }]);
    expect(rows().map((row) => row.id)).toEqual(['b']);
  });
});

describe('the tool pickers', () => {
  const groups = () =>
    [...root.querySelectorAll<HTMLElement>('.tool-group')].map((group) => ({
      category: group.dataset.category,
      title: group.querySelector('legend')?.textContent,
      tools: [...group.querySelectorAll<HTMLElement>('[data-tool]')].map((row) => [
        row.dataset.tool,
        row.querySelector('.tool-label')?.textContent,
        row.querySelector('.badge')?.textContent ?? null,
        row.querySelector<HTMLInputElement>('input')!.checked,
      ]),
    }));

  it('offers the registry’s presets and its tools grouped by category with label and permission', async () => {
    await showPage();
    await click(button('New profile'));
    const options = [...find<HTMLSelectElement>('#profile-preset').options];
    const presets = options.map((option) => [option.value, option.text]);
    expect(presets).toEqual([['', 'None'], ['full', 'Full Power'], ['read-only', 'Read Only']]);
    await type('#profile-preset', 'full');
    expect(root.textContent).toContain('All tools enabled — maximum capability');
    expect(groups()).toEqual([
      { category: 'file_ops', title: 'File Operations', tools: [
        ['read_file', 'Read File', 'Allowed', false], ['write_file', 'Write File', 'Asks first', false]] },
      { category: 'browser', title: 'Browser', tools: [['browser_click', 'Browser Click', 'Sandbox only', false]] },
      // No category row: listed under its id.
      { category: 'rag', title: 'rag', tools: [['rag_retrieve', 'RAG Retrieve', 'Allowed', false]] },
    ]);
    expect(native.sent('get_tool_registry')).toHaveLength(1);
  });

  it('keeps a stored preset and tools the registry does not list', async () => {
    native.files.set('old', stored({
      id: 'old', name: 'Old', toolPreset: 'legacy', enabledTools: ['rag_retrieve', 'run_tests', 'read_file'],
    }));
    await showPage();
    await click(button('Edit', find('[data-profile="old"]')));
    expect(find<HTMLSelectElement>('#profile-preset').value).toBe('legacy');
    const other = groups().find((group) => group.category === 'other');
    expect(other?.tools).toEqual([['run_tests', 'run_tests', null, true]]);
    find<HTMLInputElement>('#tool-rag_retrieve').click();
    await settle();
    find<HTMLInputElement>('#tool-browser_click').click();
    await settle();
    await click(button('Save'));
    const [{ profile }] = native.sent('save_profile');
    expect(profile.toolPreset).toBe('legacy');
    // The registry's order first, then the names it does not list.
    expect(profile.enabledTools).toEqual(['read_file', 'browser_click', 'run_tests']);
  });

  it('saves no preset and no tool list when none is chosen', async () => {
    await showPage();
    await click(button('New profile'));
    await type('#profile-name', 'Plain');
    await click(button('Save'));
    const [{ profile }] = native.sent('save_profile');
    expect(profile.toolPreset).toBeNull();
    expect(profile.enabledTools).toBeNull();
  });
});
