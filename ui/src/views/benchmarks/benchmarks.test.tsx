// @vitest-environment happy-dom
// The Benchmarks page against a stand-in for the native commands: the task bank and a task's
// files, saving and deleting a custom task (with a refused id shown), and the model ratings.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { BenchTask, ModelRating } from '../../generated/commands';
import { NativeStandIn, button, click, find, mount, root, show, type, unmount } from '../../test_support/page_harness';
import { BenchmarksView } from './page';

const INFO = { path: '/benchmarks', title: 'Benchmarks', section: 'Dev Tools' as const, holds: 'Benchmarks',
  page: BenchmarksView };

const TASKS: BenchTask[] = [
  { id: 'lru-cache', name: 'LRU Cache', category: 'data-structures', difficulty: 'medium', description: 'd',
    templatePath: 'lru-cache/template.go', testPath: 'lru-cache/solution_test.go', goModule: 'lrucache' },
  { id: 'rope', name: 'Rope Data Structure', category: 'string-processing', difficulty: 'hard', description: 'r',
    templatePath: 'rope/template.go', testPath: 'rope/solution_test.go', goModule: 'rope' },
];

class FakeBench extends NativeStandIn {
  ratings: Record<string, ModelRating> = {};
  saved: unknown[] = [];
  deleted: string[] = [];
  constructor() {
    super();
    this.answers
      .set('sb_get_tasks', () => TASKS)
      .set('sb_get_task_detail', ({ id }) => {
        const task = TASKS.find((t) => t.id === id);
        if (!task) return Promise.reject(`Task ${id} not found`);
        return { ...task, templateContent: `package ${task.goModule}\n`, testContent: 'func TestX', goModContent:
          `module ${task.goModule}\n\ngo 1.21\n` };
      })
      .set('sb_save_task', ({ payload }) => {
        if (payload.id.includes('/')) return Promise.reject(`Invalid task id (not a plain folder name): ${payload.id}`);
        this.saved.push(payload);
        return { ...payload, templatePath: '', testPath: '' };
      })
      .set('sb_delete_task', ({ id }) => {
        this.deleted.push(id);
        return null;
      })
      .set('sb_get_model_ratings', () => this.ratings)
      .set('sb_save_model_rating', ({ model, rating, notes }) => {
        this.ratings[model] = { model, rating, notes, updatedAt: 1 };
        return null;
      });
  }
}

describe('Benchmarks page', () => {
  let native: FakeBench;
  beforeEach(() => {
    native = new FakeBench();
    mount(native);
  });
  afterEach(unmount);

  it('lists the task bank and opens a task with its three files', async () => {
    await show(<BenchmarksView info={INFO} />);
    expect(root.querySelectorAll('[data-bench-task]')).toHaveLength(2);
    await click(button('Rope Data Structure'));
    const detail = find('[data-bench-detail="rope"]');
    expect(detail.textContent).toContain('package rope');
    expect(detail.textContent).toContain('module rope');
  });

  it('saves and deletes a custom task, and shows a refusal', async () => {
    await show(<BenchmarksView info={INFO} />);
    await click(button('Save task'));
    expect(root.textContent).toContain('A task needs an id, a name and a Go module.');
    await type('#bench-task-id', '../x');
    await type('#bench-task-name', 'Mine');
    await type('#bench-task-module', 'mine');
    await click(button('Save task'));
    expect(root.textContent).toContain('Invalid task id (not a plain folder name): ../x');
    await type('#bench-task-id', 'mine');
    await type('#bench-task-template', 'package mine');
    await click(button('Save task'));
    expect(native.saved).toEqual([{ id: 'mine', name: 'Mine', category: 'algorithms', difficulty: 'easy',
      description: '', goModule: 'mine', templateContent: 'package mine', testContent: '' }]);
    const row = find('[data-bench-custom="mine"]');
    await click(row.querySelector('button')!);
    expect(native.deleted).toEqual(['mine']);
    expect(root.querySelector('[data-bench-custom="mine"]')).toBeNull();
  });

  it('rates a model and lists the ratings', async () => {
    await show(<BenchmarksView info={INFO} />);
    expect(root.textContent).toContain('No model rated yet.');
    await type('#bench-rating-model', 'claude-x');
    await type('#bench-rating-value', 'high');
    await click(button('Save rating'));
    expect(root.textContent).toContain('A rating needs a model and a number.');
    await type('#bench-rating-value', '4.5');
    await type('#bench-rating-notes', 'solid');
    await click(button('Save rating'));
    expect(find('[data-bench-rating="claude-x"]').textContent).toContain('4.5');
    expect(native.ratings['claude-x'].notes).toBe('solid');
  });
});
