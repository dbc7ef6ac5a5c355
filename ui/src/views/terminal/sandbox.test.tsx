// @vitest-environment happy-dom
// The sandbox panel against a stand-in for the native sandbox commands.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, show, type, unmount } from '../../test_support/page_harness';
import { SandboxPanel } from './sandbox';

let native: NativeStandIn;
let running = false;

beforeEach(() => {
  running = false;
  native = new NativeStandIn();
  native.answers
    .set('sandbox_get_config', () => null)
    .set('sandbox_status_cmd', () => ({
      running,
      backend: running ? ('podman' as const) : null,
      containerName: running ? 'box' : 'kestrune_sandbox',
      uptimeSecs: running ? 12 : 0,
      imageExists: running,
    }))
    .set('sandbox_start', () => {
      running = true;
      return null;
    })
    .set('sandbox_stop', () => {
      running = false;
      return null;
    })
    .set('sandbox_detect_runtimes', () => [
      { name: 'docker', version: '', available: false, daemonRunning: false },
      { name: 'podman', version: 'podman version 4.3.1', available: true, daemonRunning: false },
      { name: 'firecracker', version: 'detected', available: false, daemonRunning: false },
    ])
    .set('sandbox_start_daemon', () => 'Podman machine started.')
    .set('sandbox_build_image', () => "Image 'img:1' built successfully.\nok");
  mount(native);
});

afterEach(unmount);

describe('sandbox', () => {
  it('starts with the settings typed, shows the status and stops', async () => {
    await show(<SandboxPanel />);
    expect(find('[data-sandbox-state]').textContent).toContain('Not running (kestrune_sandbox)');
    await type('#sandbox-host', '/home/me/project');
    await type('#sandbox-engine', 'podman');
    await type('#sandbox-container', 'box');
    await type('#sandbox-cpus', '1.5');
    await type('#sandbox-toolkit', '/opt/kit');
    await click(button('Start sandbox'));
    expect(native.sent('sandbox_start')).toEqual([
      {
        config: {
          enabled: true,
          hostDir: '/home/me/project',
          cpuLimit: 1.5,
          memoryLimit: '8g',
          networkMode: 'bridge',
          backendConfig: { type: 'container', backend: 'podman', containerName: 'box', imageName: 'kestrune-sandbox:latest' },
          toolkitMount: '/opt/kit',
        },
      },
    ]);
    expect(find('[data-sandbox-state]').textContent).toBe('Running: box on podman, up 12 s · image present');
    await click(button('Stop sandbox'));
    expect(native.sent('sandbox_stop')).toHaveLength(1);
    expect(find('[data-sandbox-state]').textContent).toContain('Not running');

    await type('#sandbox-cpus', 'lots');
    expect(button('Start sandbox').disabled).toBe(true);
  });

  it('lists engines, starts a service, builds the image and shows refusals', async () => {
    native.answers.set('sandbox_get_config', () => ({
      enabled: false,
      hostDir: '/p',
      cpuLimit: 2,
      memoryLimit: '4g',
      networkMode: 'none',
      backendConfig: { type: 'container' as const, backend: 'docker' as const, containerName: 'c', imageName: 'img:1' },
      toolkitMount: null,
    }));
    await show(<SandboxPanel />);
    expect((find('#sandbox-memory') as HTMLInputElement).value).toBe('4g');
    await click(button('Detect engines'));
    expect(find('[data-runtime=docker]').textContent).toContain('not installed');
    expect(find('[data-runtime=firecracker]').textContent).toContain('(no /dev/kvm)');
    await click(button('Start service', find('[data-runtime=podman]')));
    expect(native.sent('sandbox_start_daemon')).toEqual([{ runtime: 'podman' }]);
    expect(find('[data-sandbox-service]').textContent).toBe('Podman machine started.');

    await click(button('Build image'));
    expect(find('[data-sandbox-built]').textContent).toContain("Image 'img:1' built successfully.");
    native.answers.set('sandbox_start', () => Promise.reject('Failed to start sandbox: Error: no such image'));
    await click(button('Start sandbox'));
    expect(find('[data-panel=sandbox] > [role=alert]').textContent).toBe('Failed to start sandbox: Error: no such image');
  });
});
