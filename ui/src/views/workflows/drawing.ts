// The workflow on the canvas, kept while the app runs. It is unsaved once it differs from what
// was last opened or saved, and then leaving the page or closing the window asks first, as for
// the Editor's edits.

import { makeSessionStore } from '../../stores/chat_session';
import { watchUnsaved } from '../../stores/unsaved';
import { workflowCommands } from './commands';
import { type WorkflowDocument, emptyDocument, parseDocument } from './graph';

const formOf = (doc: WorkflowDocument) => JSON.stringify(doc);

export const workflowDrawing = makeSessionStore(() => {
  const doc = emptyDocument('workflow-1', 'New workflow');
  // `folder` is the project folder the page shows, which Save writes to.
  return { doc, saved: formOf(doc), folder: '' };
});

export function isUnsaved(): boolean {
  const { doc, saved } = workflowDrawing.get();
  return formOf(doc) !== saved;
}

// A document just read from or written to its file: nothing of it is unsaved.
export function showSaved(doc: WorkflowDocument) {
  workflowDrawing.set('doc', doc);
  workflowDrawing.set('saved', formOf(doc));
}

// The drawing as given was written (the run panel saves before it runs).
export function markSaved(doc: WorkflowDocument) {
  workflowDrawing.set('saved', formOf(doc));
}

// Writes the drawing to its file and shows it as stored; answers the id it was saved under.
export async function saveDrawing(): Promise<string> {
  const { doc, folder } = workflowDrawing.get();
  if (!folder.trim()) throw new Error('Name the project folder the workflow is saved in.');
  if (!doc.id.trim()) throw new Error('Give the workflow an id: it names its file.');
  const id = await workflowCommands.save(folder.trim(), doc);
  const stored = parseDocument(await workflowCommands.load(folder.trim(), id));
  // What was written is the file now, even if the user drew on meanwhile.
  if (formOf(workflowDrawing.get().doc) === formOf(doc)) workflowDrawing.set('doc', stored);
  workflowDrawing.set('saved', formOf(stored));
  return id;
}

watchUnsaved(() => {
  if (!isUnsaved()) return null;
  const { doc, saved } = workflowDrawing.get();
  return {
    what: `the workflow “${doc.name.trim() || doc.id}”`,
    save: async () => void (await saveDrawing()),
    discard: () => workflowDrawing.set('doc', JSON.parse(saved) as WorkflowDocument),
  };
});
