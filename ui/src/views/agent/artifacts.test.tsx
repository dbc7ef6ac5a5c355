// @vitest-environment happy-dom
// The artifacts panel against a stand-in for the native artifact commands: a commit to GitHub and a
// transfer to the paired machine.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, click, find, mount, show, type, unmount } from '../../test_support/page_harness';
import { ArtifactsPanel } from './artifacts_panel';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

const artifact = {
  id: 'a1', fileName: 'main.rs', language: 'rust', lineCount: 3, sizeBytes: 40, timestamp: '2026-01-01T00:00:00Z',
  storagePath: '/data/artifacts/a1/main.rs', sessionId: 's',
};

describe('artifacts panel', () => {
  it('commits an artifact to a GitHub repository, on the default branch unless one is named', async () => {
    native.answers.set('list_artifacts', () => [artifact] as never);
    native.answers.set('export_artifact_to_github', () => '0a1b2c' as never);
    await show(<ArtifactsPanel />);
    const commit = find<HTMLButtonElement>('[data-github-export]');
    expect(commit.disabled).toBe(true);
    await type('#artifact-github-a1', 'octo/hello');
    await type('#artifact-github-path-a1', 'src/main.rs');
    await click(commit);
    await type('#artifact-github-branch-a1', 'dev');
    await click(commit);
    expect(native.sent('export_artifact_to_github')).toEqual([
      { id: 'a1', owner: 'octo', repo: 'hello', path: 'src/main.rs', branch: null },
      { id: 'a1', owner: 'octo', repo: 'hello', path: 'src/main.rs', branch: 'dev' },
    ]);
    expect(find('[data-export-note]').textContent).toBe('Committed 0a1b2c');
  });

  it('sends an artifact to a path on the paired machine and shows its answer', async () => {
    native.answers.set('list_artifacts', () => [artifact] as never);
    native.answers.set('stream_artifact_to_desktop', () => 'Saved 40 bytes to ~/src/main.rs');
    await show(<ArtifactsPanel />);
    const send = find<HTMLButtonElement>('[data-send-paired]');
    expect(send.disabled).toBe(true);
    await type('#artifact-remote-a1', '~/src/main.rs');
    await click(send);
    expect(native.sent('stream_artifact_to_desktop')).toEqual([{ id: 'a1', destPath: '~/src/main.rs' }]);
    expect(find('[data-export-note]').textContent).toBe('Saved 40 bytes to ~/src/main.rs');
  });
});
