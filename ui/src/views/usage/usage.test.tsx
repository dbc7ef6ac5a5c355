// @vitest-environment happy-dom
// The usage panel against a stand-in for the native usage store: the summary it shows, how it
// follows "usage-updated", and the store's alerts.
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { UsageRecord, UsageSummary } from '../../generated/commands';
import {
  NativeStandIn, button, click, find, mount, root, settle, show, unmount,
} from '../../test_support/page_harness';
import { readableDate } from '../../controls/dates';
import { UsagePanel } from './panel';
import { SHOWN_RECORDS, UsageRecords } from './records';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

const summary = (cost: number, calls: number): UsageSummary => ({
  totalInputTokens: 12000,
  totalOutputTokens: 3400,
  totalReasoningTokens: 0,
  totalCachedTokens: 0,
  totalCost: cost,
  recordCount: calls,
  byModel: [
    { model: 'claude-sonnet-4', inputTokens: 2000, outputTokens: 400, totalCost: 0.25, count: 1 },
    { model: 'gpt-5', inputTokens: 10000, outputTokens: 3000, totalCost: cost - 0.25, count: calls - 1 },
  ],
  bySession: [],
  byProvider: [
    { provider: 'OpenAI', totalCost: cost - 0.25, inputTokens: 10000, outputTokens: 3000, images: 0, videoSeconds: 0, count: calls - 1 },
    { provider: 'Anthropic', totalCost: 0.25, inputTokens: 2000, outputTokens: 400, images: 0, videoSeconds: 0, count: 1 },
  ],
  daily: [],
  totalImages: 0,
  totalVideoSeconds: 0,
  totalVoiceSeconds: 0,
  totalSearches: 0,
  totalImageEdits: 0,
});

describe('usage', () => {
  it('shows the summary, reloads it when usage changes and shows alerts until dismissed', async () => {
    let current = summary(1.25, 3);
    native.answers.set('get_usage_summary', () => current);
    await show(<UsagePanel />);

    expect(native.sent('get_usage_summary')).toEqual([{ sandboxPath: '' }]);
    const totals = () => find('[data-usage-totals]').textContent;
    expect(totals()).toContain('Cost$1.25');
    expect(totals()).toContain('Calls3');
    expect(totals()).toContain('Input tokens12,000');
    const firstColumn = (caption: string) =>
      [...root.querySelectorAll('table')]
        .find((table) => table.caption?.textContent === caption)!
        .querySelectorAll('tbody th');
    expect([...firstColumn('By provider')].map((th) => th.textContent)).toEqual(['OpenAI', 'Anthropic']);
    expect([...firstColumn('By model')].map((th) => th.textContent)).toEqual(['gpt-5', 'claude-sonnet-4']);

    current = summary(4.5, 7);
    await act(() => native.emit('usage-updated', null));
    await settle();
    expect(totals()).toContain('Cost$4.50');
    expect(totals()).toContain('Calls7');

    // A burst of metered calls: one more summary after the one in flight, with the last numbers.
    const asked = native.sent('get_usage_summary').length;
    current = summary(6, 9);
    await act(() => {
      for (let i = 0; i < 5; i++) native.emit('usage-updated', null);
    });
    await settle();
    expect(native.sent('get_usage_summary')).toHaveLength(asked + 2);
    expect(totals()).toContain('Calls9');

    const alert = { id: 'alert:9', severity: 'critical', message: 'Cost spike: $3.25 on gpt-5', acknowledged: false };
    await act(() => native.emit('usage-alert', [alert]));
    await settle();
    expect(find('[role="alert"]').textContent).toContain('Cost spike: $3.25 on gpt-5');
    await click(find('button[aria-label="Dismiss"]'));
    expect(root.querySelector('[role="alert"]')).toBeNull();
    await act(() => native.emit('usage-alert', [alert]));
    await settle();
    expect(root.querySelector('[role="alert"]')).toBeNull();
  });

  it('lists the newest metered calls first with readable times, a screenful at a time, and names the data folder', async () => {
    const record = (n: number): UsageRecord => ({
      ts: `2026-12-01T10:${String(n).padStart(2, '0')}:00Z`, sessionId: 's', model: `model-${n}`, iteration: 0,
      inputTokens: n, outputTokens: 1, reasoningTokens: 0, cachedTokens: 0, inputCost: 0, outputCost: 0,
      totalCost: n / 100, source: 'chat', imagesGenerated: 0, videoSeconds: 0, voiceSeconds: 0, webSearches: 0,
      xSearches: 0, docSearches: 0, imageEdits: 0, ttsCharacters: 0, sttSeconds: 0, musicSeconds: 0,
      structuredRequests: 0, embeddingsTexts: 0, planningReviews: 0, costTicks: 0,
    });
    // The store answers newest first.
    const total = SHOWN_RECORDS + 5;
    let records = Array.from({ length: total }, (_, n) => record(total - 1 - n));
    native.answers.set('get_usage_records', () => records);
    native.answers.set('get_app_data_dir', () => '/home/ann/.local/share/app.kestrune');
    await show(<UsageRecords />);

    expect(native.sent('get_usage_records')).toEqual([{ sandboxPath: '' }]);
    const models = () => [...root.querySelectorAll('[data-usage-records] tbody th')].map((th) => th.textContent);
    expect(models()).toHaveLength(SHOWN_RECORDS);
    expect(models()[0]).toBe(`model-${total - 1}`);
    expect(models()[SHOWN_RECORDS - 1]).toBe('model-5');
    const firstTime = find('[data-usage-records] tbody td time');
    expect(firstTime.getAttribute('datetime')).toBe(`2026-12-01T10:${total - 1}:00Z`);
    expect(firstTime.textContent).toBe(readableDate(`2026-12-01T10:${total - 1}:00Z`));
    expect(firstTime.textContent).not.toContain('T10:');
    expect(find('[data-usage-folder]').textContent).toContain('/home/ann/.local/share/app.kestrune');

    // More on request: the older calls follow, and the button goes once all are shown.
    await click(find('[data-usage-more]'));
    expect(models()).toHaveLength(total);
    expect(models()[total - 1]).toBe('model-0');
    expect(root.querySelector('[data-usage-more]')).toBeNull();

    records = [];
    await click(button('Reload'));
    expect(root.querySelector('[data-usage-records]')).toBeNull();
    expect(root.textContent).toContain('No calls metered yet.');
  });
});
