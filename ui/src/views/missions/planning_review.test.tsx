// @vitest-environment happy-dom
// The planning review panel against a stand-in for the native commands: what a start sends, the
// steps streaming in beside each other, cancel by the run's session, the final plan, and all of it
// kept while the user is on another page.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { PlanningReviewResult } from '../../generated/commands';
import { NativeStandIn, button, click, find, mount, root, show, type, unmount } from '../../test_support/page_harness';
import type { PlanningStep } from './commands';
import { MissionsView } from './page';

const INFO = { path: '/missions', title: 'Missions', section: 'Workspace' as const, holds: 'Plans', page: MissionsView };

const step = (over: Partial<PlanningStep>): PlanningStep => ({
  sessionId: 's1', step: 1, totalSteps: 6, stepType: 'grok_plan', provider: 'grok', model: 'grok-4', content: '',
  inputTokens: 0, outputTokens: 0, status: 'in_progress', ...over,
});

const result: PlanningReviewResult = {
  sessionId: 's1', task: 'Add login',
  steps: [], finalPlan: '## Plan\n1. <b>do</b>', approved: true, totalRounds: 1,
  grokTokens: { inputTokens: 10, outputTokens: 20 }, claudeTokens: { inputTokens: 3, outputTokens: 4 },
};

let native: NativeStandIn;
let finish: (value: PlanningReviewResult) => void;
let fail: (reason: string) => void;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
  native.answers
    .set('planning_review_loop', () => new Promise<PlanningReviewResult>((resolve, reject) => {
      finish = resolve;
      fail = reject;
    }))
    .set('planning_review_cancel', () => null);
});

afterEach(unmount);

async function comeBack() {
  unmount();
  mount(native, { keepStores: true });
  await show(<MissionsView info={INFO} />);
}

describe('planning review', () => {
  it('sends the request and shows the steps as they run, then the verdict and the plan', async () => {
    await show(<MissionsView info={INFO} />);
    await click(button('Start review'));
    expect(native.sent('planning_review_loop')).toHaveLength(0);
    expect(root.textContent).toContain('Describe the task to plan.');

    await type('#review-task', 'Add login');
    await type('#review-reviewer', 'claude-x');
    await type('#review-rounds', '3');
    await click(button('Start review'));
    expect(native.sent('planning_review_loop')).toEqual([
      { request: { task: 'Add login', context: null, grokModel: null, claudeModel: 'claude-x', maxRounds: 3,
        previousResponseId: null } },
    ]);

    native.emit('planning-step', step({ sessionId: 'other', status: 'completed', content: 'not ours' }));
    native.emit('planning-step', step({}));
    native.emit('planning-step', step({ status: 'completed', content: '# Plan <script>', inputTokens: 10, outputTokens: 20 }));
    native.emit('planning-step', step({ sessionId: 'other', step: 2, provider: 'claude', content: 'foreign' }));
    native.emit('planning-step', step({ step: 2, stepType: 'claude_review', provider: 'claude', model: 'claude-x' }));
    await show(<MissionsView info={INFO} />);
    expect(find('[data-step="1"]').dataset.stepStatus).toBe('completed');
    // The model's Markdown is rendered, its HTML left as text.
    expect(find('[data-step="1"] .markdown h2').textContent).toBe('Plan <script>');
    expect(root.querySelector('[data-step="1"] script')).toBeNull();
    expect(find('[data-step="2"]').dataset.stepStatus).toBe('in_progress');
    expect(root.textContent).not.toContain('foreign');
    expect(root.textContent).not.toContain('not ours');
    // The plan and its review share a row.
    expect(find('.review-round').querySelectorAll('.review-step')).toHaveLength(2);

    native.emit('planning-step', step({ step: 2, stepType: 'claude_review', provider: 'claude', status: 'approved',
      content: '[APPROVED]' }));
    finish(result);
    await show(<MissionsView info={INFO} />);
    expect(find('[data-review-result]').textContent).toContain('Approved');
    expect(find('[data-final-plan] h3').textContent).toBe('Plan');
    expect(find('[data-final-plan] ol li').textContent).toBe('<b>do</b>');
    expect(root.querySelector('[data-final-plan] b')).toBeNull();
  });

  it('cancels its own run by session and shows the failure', async () => {
    await show(<MissionsView info={INFO} />);
    await type('#review-task', 'T');
    await click(button('Start review'));
    expect(button('Cancel').disabled).toBe(true);  // no session known yet
    native.emit('planning-step', step({ sessionId: 'mine' }));
    await show(<MissionsView info={INFO} />);
    await click(button('Cancel'));
    expect(native.sent('planning_review_cancel')).toEqual([{ sessionId: 'mine' }]);
    fail('Planning review cancelled');
    await show(<MissionsView info={INFO} />);
    expect(root.textContent).toContain('Planning review cancelled');
    expect(() => button('Cancel')).toThrow();
  });

  it('keeps the form, the running review and its result while the user is on another page', async () => {
    await show(<MissionsView info={INFO} />);
    await type('#review-task', 'Add login');
    await type('#review-context', 'A Go service');
    await type('#review-planner', 'grok-y');
    await type('#review-rounds', '1');
    await comeBack();
    expect(find<HTMLTextAreaElement>('#review-task').value).toBe('Add login');
    expect(find<HTMLTextAreaElement>('#review-context').value).toBe('A Go service');
    expect(find<HTMLInputElement>('#review-planner').value).toBe('grok-y');
    expect(find<HTMLSelectElement>('#review-rounds').value).toBe('1');

    await click(button('Start review'));
    native.emit('planning-step', step({}));
    unmount();
    // Away from the page: the steps and the answer still arrive.
    native.emit('planning-step', step({ status: 'completed', content: '# Plan', inputTokens: 10, outputTokens: 20 }));
    native.emit('planning-step', step({ step: 2, stepType: 'claude_review', provider: 'claude' }));
    mount(native, { keepStores: true });
    await show(<MissionsView info={INFO} />);
    expect(find('[data-step="1"] .markdown h2').textContent).toBe('Plan');
    expect(button('Cancel').disabled).toBe(false);
    unmount();
    native.emit('planning-step', step({ step: 2, stepType: 'claude_review', provider: 'claude', status: 'approved',
      content: '[APPROVED]' }));
    finish(result);
    await new Promise((resolve) => setTimeout(resolve, 0));
    await comeBack();
    expect(find('[data-step="2"]').dataset.stepStatus).toBe('approved');
    expect(find('[data-final-plan] ol li').textContent).toBe('<b>do</b>');
    expect(() => button('Cancel')).toThrow();
    expect(native.sent('planning_review_loop')).toHaveLength(1);
  });
});
