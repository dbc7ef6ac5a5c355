// Keys typed while a send is in flight wait for it and go together, in order.
import { describe, expect, it } from 'vitest';

import { orderedInput } from './ordered_input';

describe('orderedInput', () => {
  it('keeps one send in flight and joins what is typed meanwhile, in order', async () => {
    const sent: string[] = [];
    const answers: (() => void)[] = [];
    const failures: unknown[] = [];
    const type = orderedInput((data) => {
      sent.push(data);
      return new Promise<void>((resolve, reject) => answers.push(data === 'x' ? () => reject(new Error('gone')) : resolve));
    }, (failure) => failures.push(failure));

    type('e');
    type('c');
    type('h');
    expect(sent).toEqual(['e']);
    answers[0]();
    await Promise.resolve();
    await Promise.resolve();
    expect(sent).toEqual(['e', 'ch']);
    type('o');
    type('x');
    answers[1]();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(sent).toEqual(['e', 'ch', 'ox']);
    answers[2]();
    await new Promise((resolve) => setTimeout(resolve, 0));
    // A failed send is reported and what follows is still sent.
    type('x');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(sent).toEqual(['e', 'ch', 'ox', 'x']);
    answers[3]();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(failures.map((f) => (f as Error).message)).toEqual(['gone']);
    type('!');
    expect(sent).toEqual(['e', 'ch', 'ox', 'x', '!']);
  });
});
