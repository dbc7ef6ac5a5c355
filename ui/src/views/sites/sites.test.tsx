// @vitest-environment happy-dom
// The sites page against a stand-in for the native Pages commands: the credentials check, a
// project created and deleted only once confirmed, a folder deployed, and a scaffold.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { CfProject } from '../../generated/commands';
import {
  NativeStandIn, button, click, find, keyStatus, mount, root, show, type, unmount,
} from '../../test_support/page_harness';
import { SitesPanel } from './panel';

class FakePages extends NativeStandIn {
  folder: string | null = '/home/ada/site';
  override invoke = async (cmd: string, args: Record<string, unknown> = {}) => {
    this.calls.push({ cmd, args: structuredClone(args) });
    if (cmd.startsWith('plugin:dialog|')) return this.folder;
    const answer = this.answers.get(cmd);
    return answer ? answer(args) : Promise.reject(`unknown command ${cmd}`);
  };
}

let native: FakePages;
let projects: CfProject[];

beforeEach(() => {
  native = new FakePages();
  projects = [{ name: 'blog', subdomain: 'blog-1x', domains: [], productionBranch: 'main', createdOn: null }];
  native.answers
    .set('get_api_key_status', () => keyStatus({ cloudflare_token: true, cloudflare_account: true }))
    .set('cf_pages_list_projects', () => projects)
    .set('cf_pages_verify', () => Promise.reject('Cloudflare API token not configured. Add it in Settings.'))
    .set('cf_pages_create_project', ({ name, branch }) => {
      const made = { name, subdomain: name, domains: [], productionBranch: branch ?? 'main', createdOn: null };
      projects = [...projects, made];
      return made;
    })
    .set('cf_pages_delete_project', ({ name }) => {
      projects = projects.filter((p) => p.name !== name);
      return null;
    })
    .set('cf_pages_deploy', ({ includeSecretFiles }) => ({
      id: 'dep-1', url: 'https://dep-1.blog.pages.dev', environment: 'production', deploymentTrigger: null,
      createdOn: null, modifiedOn: null, latestStage: null,
      skippedFiles: ['/key.txt'], leftOutFiles: includeSecretFiles ? [] : ['/.env', '/notes.txt'],
      leftOutReasons: (includeSecretFiles
        ? {}
        : { '/.env': 'is named like a secret file', '/notes.txt': 'holds a GitHub token' }) as Record<string, string>,
    }))
    .set('cf_pages_list_deployments', () => [
      { id: 'dep-1', url: 'https://dep-1.blog.pages.dev', environment: 'production', deploymentTrigger: null,
        createdOn: '2026-01-01T00:00:00Z', modifiedOn: null, latestStage: null },
    ])
    .set('cf_pages_list_templates', () => [
      { id: 'blog-simple', name: 'Simple Blog', description: 'A blog.', category: 'blog',
        customizableFields: [{ key: 'site_title', label: 'Blog Title', fieldType: 'text', defaultValue: 'My Blog' },
          { key: 'primary_color', label: 'Primary Color', fieldType: 'color', defaultValue: '#f59e0b' }] },
    ])
    .set('cf_pages_scaffold', ({ outputDir }) => [`${outputDir}/index.html`, `${outputDir}/styles.css`]);
  mount(native);
});

afterEach(unmount);

describe('sites', () => {
  it('without the Cloudflare keys says which it needs and asks Cloudflare nothing', async () => {
    for (const held of [{}, { cloudflare_token: true }, { cloudflare_account: true }]) {
      native.calls = [];
      native.answers.set('get_api_key_status', () => keyStatus(held));
      await show(<SitesPanel />);
      expect(find('[data-key-needed]').textContent).toBe(
        'Sites need a Cloudflare API token and account ID: add it in Settings → API keys.');
      expect(find<HTMLAnchorElement>('[data-key-needed] a').getAttribute('href')).toBe('#/settings');
      expect(root.querySelector('.error')).toBeNull();
      expect(native.calls.map((c) => c.cmd).filter((c) => c.startsWith('cf_pages_') && c !== 'cf_pages_list_templates')).toEqual([]);
      expect(root.querySelector('[data-sites-scaffold]')).not.toBeNull();
      unmount();
      mount(native);
    }
  });


  it('reports the credentials, creates a project and deletes one only once confirmed', async () => {
    await show(<SitesPanel />);
    await click(button('Check credentials'));
    expect(find('[data-sites-verify] [role=alert]').textContent).toBe(
      'Cloudflare API token not configured. Add it in Settings.');

    await type('#sites-new-name', 'shop');
    await click(button('Create project'));
    expect(native.sent('cf_pages_create_project')).toEqual([{ name: 'shop', branch: null }]);
    expect(root.querySelector('[data-project=shop]')).not.toBeNull();

    await click(button('Delete…', find('[data-project=blog]')));
    expect(native.sent('cf_pages_delete_project')).toEqual([]);
    await click(button('Keep', find('[data-project=blog]')));
    await click(button('Delete…', find('[data-project=blog]')));
    await click(button('Delete', find('[data-delete-confirm]')));
    expect(native.sent('cf_pages_delete_project')).toEqual([{ name: 'blog' }]);
    expect(root.querySelector('[data-project=blog]')).toBeNull();
  });

  it('deploys a picked folder and lists the deployments', async () => {
    await show(<SitesPanel />);
    await type('#sites-deploy-project', 'blog');
    await click(button('Choose folder…', find('[data-sites-deploy]')));
    expect(find<HTMLInputElement>('#sites-deploy-folder').value).toBe('/home/ada/site');
    await click(button('Deploy'));
    expect(native.sent('cf_pages_deploy')).toEqual([
      { projectName: 'blog', directory: '/home/ada/site', branch: null, includeSecretFiles: false, includeFiles: [] }]);
    expect(find('[data-sites-deployed]').textContent).toContain('https://dep-1.blog.pages.dev');
    expect(find('[data-sites-left-out]').textContent).toContain('/.env');
    expect(find('[data-sites-skipped]').textContent).toContain('/key.txt');
    expect(find('[data-sites-deployments=blog] [data-deployment=dep-1]').textContent).toContain('2026-01-01');
  });

  it('reads the listed deployments again after each deploy to the same project', async () => {
    let listed = 0;
    native.answers.set('cf_pages_list_deployments', () => {
      listed += 1;
      return Array.from({ length: listed }, (_, index) => ({
        id: `dep-${index + 1}`, url: `https://dep-${index + 1}.blog.pages.dev`, environment: 'production',
        deploymentTrigger: null, createdOn: null, modifiedOn: null, latestStage: null,
      }));
    });
    await show(<SitesPanel />);
    await type('#sites-deploy-project', 'blog');
    await click(button('Choose folder…', find('[data-sites-deploy]')));
    await click(button('Deploy'));
    expect(root.querySelectorAll('[data-sites-deployments=blog] [data-deployment]')).toHaveLength(1);
    await click(button('Deploy'));
    expect(root.querySelectorAll('[data-sites-deployments=blog] [data-deployment]')).toHaveLength(2);
  });

  it('sends the secret files only for the deploy the box was ticked for', async () => {
    await show(<SitesPanel />);
    await type('#sites-deploy-project', 'blog');
    await click(button('Choose folder…', find('[data-sites-deploy]')));
    await click(find('#sites-deploy-secrets'));
    await click(button('Deploy'));
    expect(root.querySelector('[data-sites-left-out]')).toBeNull();
    expect(find<HTMLInputElement>('#sites-deploy-secrets').checked).toBe(false);
    await click(button('Deploy'));
    expect(native.sent('cf_pages_deploy').map((args) => args.includeSecretFiles)).toEqual([true, false]);
    expect(find('[data-sites-left-out]').textContent).toContain('/.env');
  });

  it('lists each left-out file with why, and sends a ticked one with the next deploy only', async () => {
    await show(<SitesPanel />);
    await type('#sites-deploy-project', 'blog');
    await click(button('Choose folder…', find('[data-sites-deploy]')));
    await click(button('Deploy'));
    expect(find('[data-left-out-file="/notes.txt"] [data-left-out-reason]').textContent).toBe('holds a GitHub token');
    expect(find('[data-left-out-file="/.env"] [data-left-out-reason]').textContent).toBe('is named like a secret file');
    await click(find('[data-left-out-file="/notes.txt"] input'));
    await click(button('Deploy'));
    await click(button('Deploy'));
    expect(native.sent('cf_pages_deploy').map((args) => args.includeFiles)).toEqual([[], ['/notes.txt'], []]);
    expect(native.sent('cf_pages_deploy').map((args) => args.includeSecretFiles)).toEqual([false, false, false]);
    // A tick is for the folder it was listed for.
    await click(find('[data-left-out-file="/.env"] input'));
    await type('#sites-deploy-folder', '/home/ada/other');
    await click(button('Deploy'));
    expect(native.sent('cf_pages_deploy').at(-1)?.includeFiles).toEqual([]);
  });

  it('scaffolds the chosen template with the fields filled in', async () => {
    await show(<SitesPanel />);
    expect(find<HTMLInputElement>('#sites-field-site_title').placeholder).toBe('My Blog');
    await type('#sites-field-site_title', 'Ada writes');
    await click(button('Choose folder…', find('[data-sites-scaffold]')));
    await click(button('Scaffold'));
    expect(native.sent('cf_pages_scaffold')).toEqual([
      { templateId: 'blog-simple', customizations: { site_title: 'Ada writes' }, outputDir: '/home/ada/site' }]);
    expect(find('[data-sites-written]').textContent).toContain('/home/ada/site/index.html');
  });
});
