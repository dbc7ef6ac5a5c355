// @vitest-environment happy-dom
// The hosted skills panel against a stand-in for the provider's skills: files are sent as their
// bytes, versions listed and changed, skills deleted after asking.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, settle, show, type, unmount } from '../../test_support/page_harness';
import { HostedSkillsPanel, filesOf } from './hosted_skills';

let native: NativeStandIn;
beforeEach(() => {
  native = new NativeStandIn();
  native.answers.set('anthropic_skill_list', () => [
    { id: 'sk_1', displayTitle: 'Deck', source: 'custom', latestVersion: 'v2' },
  ]);
  native.answers.set('anthropic_skill_list_versions', () => [
    { version: 'v1', createdAt: 1759000000 },
    { version: 'v2', createdAt: null },
  ]);
  mount(native);
});
afterEach(unmount);

async function pick(selector: string, files: File[]) {
  const input = find<HTMLInputElement>(selector);
  Object.defineProperty(input, 'files', { value: files, configurable: true });
  input.dispatchEvent(new Event('change', { bubbles: true }));
  await settle();
}

describe('the hosted skills panel', () => {
  it('reads picked files as byte arrays', async () => {
    const files = await filesOf([new File([new Uint8Array([35, 0, 255])], 'SKILL.md')]);
    expect(files).toEqual([{ path: 'SKILL.md', content: [35, 0, 255] }]);
  });

  it('creates a skill from picked files and lists the provider’s skills', async () => {
    native.answers.set('anthropic_skill_create', () => ({ id: 'sk_2', displayTitle: 'New', source: 'custom', latestVersion: 'v1' }));
    await show(<HostedSkillsPanel />);
    expect(find('[data-hosted-skill="sk_1"]').textContent).toContain('latest v2');
    expect(button('Create').disabled).toBe(true);
    await type('#hosted-skill-title', 'New');
    await pick('#hosted-skill-files', [new File(['hi'], 'SKILL.md')]);
    await click(button('Create'));
    await settle();
    expect(native.sent('anthropic_skill_create')).toEqual([
      { displayTitle: 'New', files: [{ path: 'SKILL.md', content: [104, 105] }] },
    ]);
    expect(native.sent('anthropic_skill_list')).toHaveLength(2);
  });

  it('shows versions, adds and deletes one, and deletes the skill after asking', async () => {
    native.answers.set('anthropic_skill_create_version', () => ({ version: 'v3', createdAt: 1 }));
    native.answers.set('anthropic_skill_delete_version', () => null);
    native.answers.set('anthropic_skill_delete', () => Promise.reject('Skills API error 404 Not Found: gone'));
    native.answers.set('anthropic_skill_get', ({ skillId }) => ({ id: skillId, displayTitle: 'Deck', source: 'custom', latestVersion: 'v3' }));
    await show(<HostedSkillsPanel />);
    await click(button('Versions'));
    // Opening reads the skill itself: its latest version may be newer than the list's.
    expect(native.sent('anthropic_skill_get')).toEqual([{ skillId: 'sk_1' }]);
    expect(find('[data-hosted-current]').textContent).toBe('Deck · custom · latest v3');
    expect(find('[data-hosted-version="v1"]').textContent).toContain('2025-09-27');
    await pick('[data-hosted-versions="sk_1"] input[type=file]', [new File(['x'], 'b.py')]);
    await settle();
    expect(native.sent('anthropic_skill_create_version')).toEqual([{ skillId: 'sk_1', files: [{ path: 'b.py', content: [120] }] }]);
    await click(button('Delete version', find('[data-hosted-version="v2"]')));
    expect(native.sent('anthropic_skill_delete_version')).toEqual([{ skillId: 'sk_1', version: 'v2' }]);

    await click(button('Delete', find('[data-hosted-skill="sk_1"] > .row')));
    expect(native.sent('anthropic_skill_delete')).toEqual([]);
    await click(button('Delete', find('[data-hosted-skill="sk_1"] .confirm')));
    expect(native.sent('anthropic_skill_delete')).toEqual([{ skillId: 'sk_1' }]);
    expect(root.querySelector('[data-panel="hosted-skills"] > [role=alert]')?.textContent).toBe('Skills API error 404 Not Found: gone');
  });
});
