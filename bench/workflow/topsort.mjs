// The reference: the same workflow file read and ordered by graphlib's topological sort.
import { readFileSync } from 'node:fs';
import { Graph, alg } from '@dagrejs/graphlib';

const doc = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const graph = new Graph();
for (const node of doc.nodes) graph.setNode(node.id);
for (const edge of doc.edges) if (edge.trigger !== 'loop') graph.setEdge(edge.source, edge.target);
console.log(alg.topsort(graph).length);
