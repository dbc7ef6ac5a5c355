// The node-graph document as the editor holds it (the native side stores it as
// `.kestrune/workflows/<id>.workflow.json`), the node catalogue with each type's settings, and
// what a run's "workflow-event" payloads light up.

import type { PayloadOf } from '../../bridge';

export interface PortDef {
  id: string;
  label: string;
  type: string;
  side: string;
}

export interface WorkflowNode {
  id: string;
  type: string;
  label: string;
  x: number;
  y: number;
  config: unknown;
  inputs: PortDef[];
  outputs: PortDef[];
  comment?: string;
}

export interface WorkflowEdge {
  id: string;
  source: string;
  sourcePort: string;
  target: string;
  targetPort: string;
  trigger: string;
  condition?: string;
  label?: string;
}

export interface WorkflowDocument {
  id: string;
  name: string;
  description: string | null;
  nodes: WorkflowNode[];
  edges: WorkflowEdge[];
  created: number;
  modified: number;
}

export const TRIGGERS = ['onSuccess', 'onError', 'loop'] as const;

// Each type with the settings a new node starts with (under "data" of its config).
export const NODE_TYPES: readonly { type: string; title: string; data: Record<string, unknown> }[] = [
  { type: 'input', title: 'Input', data: {} },
  { type: 'output', title: 'Output', data: {} },
  { type: 'condition', title: 'Condition', data: { mode: 'regex', pattern: '', flags: '' } },
  { type: 'transform', title: 'Transform', data: { expression: '{input}' } },
  { type: 'loop', title: 'Loop', data: { maxIterations: 5, mode: 'json_path', jsonPath: '', operator: 'gte', value: '' } },
  { type: 'toolCall', title: 'Tool call', data: { toolName: '', args: {} } },
  { type: 'agentStep', title: 'Agent step', data: { profileId: '', prompt: '' } },
  { type: 'humanReview', title: 'Human review', data: { prompt: 'Review required', timeout: 0, defaultAction: 'approve' } },
  { type: 'subWorkflow', title: 'Sub-workflow', data: {} },
  { type: 'aggregator', title: 'Aggregator', data: {} },
];

export const NODE_WIDTH = 168;
export const NODE_HEIGHT = 60;

const port = (id: string, label: string, side: string): PortDef => ({ id, label, type: 'any', side });

export function emptyDocument(id: string, name: string): WorkflowDocument {
  return { id, name, description: null, nodes: [], edges: [], created: 0, modified: 0 };
}

// The first "<prefix>-<n>" that none of `taken` is.
export function freshId(prefix: string, taken: readonly string[]): string {
  for (let n = 1; ; n++) {
    const id = `${prefix}-${n}`;
    if (!taken.includes(id)) return id;
  }
}

export function newNode(doc: WorkflowDocument, type: string, x: number, y: number): WorkflowNode {
  const entry = NODE_TYPES.find((t) => t.type === type) ?? NODE_TYPES[0];
  return {
    id: freshId(type, doc.nodes.map((n) => n.id)),
    type,
    label: entry.title,
    x,
    y,
    config: { data: structuredClone(entry.data) },
    inputs: type === 'input' ? [] : [port('in', 'In', 'left')],
    outputs: type === 'output' ? [] : [port('out', 'Out', 'right')],
  };
}

// A document with an edge from `source`'s first output to `target`'s first input; the same as
// before for a node joined to itself or a pair joined already.
export function connect(doc: WorkflowDocument, source: string, target: string): WorkflowDocument {
  const from = doc.nodes.find((n) => n.id === source);
  const to = doc.nodes.find((n) => n.id === target);
  if (!from || !to || source === target) return doc;
  if (doc.edges.some((e) => e.source === source && e.target === target)) return doc;
  const edge: WorkflowEdge = {
    id: freshId('edge', doc.edges.map((e) => e.id)),
    source,
    sourcePort: from.outputs[0]?.id ?? 'out',
    target,
    targetPort: to.inputs[0]?.id ?? 'in',
    trigger: 'onSuccess',
  };
  return { ...doc, edges: [...doc.edges, edge] };
}

export function removeNode(doc: WorkflowDocument, id: string): WorkflowDocument {
  return {
    ...doc,
    nodes: doc.nodes.filter((n) => n.id !== id),
    edges: doc.edges.filter((e) => e.source !== id && e.target !== id),
  };
}

// A stored file's text as a document; the native side checks nothing on load.
export function parseDocument(text: string): WorkflowDocument {
  const value = JSON.parse(text) as Partial<WorkflowDocument>;
  if (!value || typeof value !== 'object' || !Array.isArray(value.nodes) || !Array.isArray(value.edges))
    throw new Error('The stored workflow is not a workflow document.');
  return { ...emptyDocument(String(value.id ?? ''), String(value.name ?? '')), ...value } as WorkflowDocument;
}

// "workflow-event" as the native side declares it: the kind first, snake_case keys after.
export type WorkflowEvent = PayloadOf<'workflow-event'>;

export type NodeState = 'running' | 'paused' | 'completed' | 'failed';

export interface RunView {
  runId: string;
  nodes: Record<string, NodeState>;
  edges: string[];
  outputs: Record<string, unknown>;
  reviews: { nodeId: string; prompt: string }[];
  log: string[];
  // Null while the run goes on.
  ended: { ok: boolean; text: string } | null;
}

export const startedRun = (runId: string): RunView => ({
  runId, nodes: {}, edges: [], outputs: {}, reviews: [], log: [], ended: null,
});

const withoutReview = (run: RunView, nodeId: string) => run.reviews.filter((r) => r.nodeId !== nodeId);

// The run after one event; events of other runs leave it as it is.
export function foldRunEvent(run: RunView, event: WorkflowEvent): RunView {
  if (event.run_id !== run.runId) return run;
  switch (event.kind) {
    case 'nodeStarted':
      return { ...run, nodes: { ...run.nodes, [event.node_id]: 'running' }, log: [...run.log, `${event.node_id} started`] };
    case 'edgeActivated':
      return { ...run, edges: [...run.edges, event.edge_id] };
    case 'nodePaused':
      return {
        ...run,
        nodes: { ...run.nodes, [event.node_id]: 'paused' },
        reviews: [...withoutReview(run, event.node_id), { nodeId: event.node_id, prompt: event.prompt }],
        log: [...run.log, `${event.node_id} waits for review: ${event.prompt}`],
      };
    case 'nodeCompleted':
      return {
        ...run,
        nodes: { ...run.nodes, [event.node_id]: 'completed' },
        outputs: { ...run.outputs, [event.node_id]: event.output },
        reviews: withoutReview(run, event.node_id),
        log: [...run.log, `${event.node_id} completed: ${JSON.stringify(event.output)}`],
      };
    case 'nodeFailed':
      return {
        ...run,
        nodes: { ...run.nodes, [event.node_id]: 'failed' },
        reviews: withoutReview(run, event.node_id),
        log: [...run.log, `${event.node_id} failed: ${event.error}`],
      };
    case 'workflowCompleted':
      return { ...run, reviews: [], ended: { ok: true, text: 'Workflow completed.' }, log: [...run.log, 'workflow completed'] };
    case 'workflowFailed':
      return {
        ...run,
        reviews: [],
        ended: { ok: false, text: `Workflow failed: ${event.error}` },
        log: [...run.log, `workflow failed: ${event.error}`],
      };
  }
}
