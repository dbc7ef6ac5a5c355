// Where a path shown in a line of text is split: its last part is what stays whole.
import { describe, expect, it } from 'vitest';

import { pathParts } from './path_text';

describe('pathParts', () => {
  it.each<[string, [string, string]]>([
    ['/home/u/projects/kestrel', ['/home/u/projects', '/kestrel']],
    ['/home/u/projects/kestrel/', ['/home/u/projects', '/kestrel/']],
    ['/tmp', ['', '/tmp']],
    ['/', ['', '/']],
    ['notes.md', ['', 'notes.md']],
    ['~/Desktop/clip.mp4', ['~/Desktop', '/clip.mp4']],
  ])('%s', (path, parts) => {
    expect(pathParts(path)).toEqual(parts);
    expect(parts.join('')).toBe(path);
  });
});
