// Lanes of a commit graph: each commit gets a column, and each row lists the lines that pass
// through it to the rows below. Commits come newest first, as git log lists them.

import type { GraphCommit } from './commands';

export interface GraphRow {
  commit: GraphCommit;
  lane: number;
  // Lanes open above this row, by the commit each one waits for.
  before: (string | null)[];
  // Lanes open below it.
  after: (string | null)[];
  // Lanes below that the commit's parents continue in.
  parentLanes: number[];
}

export function layoutGraph(commits: GraphCommit[]): GraphRow[] {
  const rows: GraphRow[] = [];
  let lanes: (string | null)[] = [];
  for (const commit of commits) {
    const before = [...lanes];
    let lane = lanes.indexOf(commit.sha);
    if (lane < 0) {
      lane = lanes.indexOf(null);
      if (lane < 0) lane = lanes.length;
    }
    const after = [...lanes];
    // Other lanes that waited for this commit end here.
    for (let i = 0; i < after.length; i++) if (after[i] === commit.sha) after[i] = null;
    const parentLanes: number[] = [];
    commit.parents.forEach((parent, index) => {
      const existing = after.indexOf(parent);
      if (existing >= 0) {
        parentLanes.push(existing);
      } else if (index === 0) {
        after[lane] = parent;
        parentLanes.push(lane);
      } else {
        let free = after.indexOf(null);
        if (free < 0) free = after.length;
        after[free] = parent;
        parentLanes.push(free);
      }
    });
    while (after.length > 0 && after[after.length - 1] === null) after.pop();
    rows.push({ commit, lane, before, after, parentLanes });
    lanes = after;
  }
  return rows;
}
