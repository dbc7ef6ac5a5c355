import { useState } from 'preact/hooks';

import { type AnswerOf, invoke } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { makeSessionStore } from '../../stores/chat_session';

export type BoardTask = AnswerOf<'task_list'>[number];

// The statuses the agents' tools offer; a board may hold others, shown in columns of their own.
const STATUSES = ['todo', 'in_progress', 'done', 'blocked'];
const PRIORITIES = ['low', 'medium', 'high', 'critical'];

function tagList(text: string): string[] {
  return text.split(',').map((tag) => tag.trim()).filter((tag) => tag !== '');
}

// What outlives the page: the board's folder and its tasks.
export const taskBoardSession = makeSessionStore(() => ({
  folder: '',
  sandbox: null as string | null,
  tasks: [] as BoardTask[],
}));

// A sandbox's task board, shared with the agents working there: columns by status, create, edit,
// delete, and the notes the agents left.
export function TaskBoardPanel() {
  const [folder, setFolder] = taskBoardSession.use('folder');
  const [sandbox, setSandbox] = taskBoardSession.use('sandbox');
  const [tasks, setTasks] = taskBoardSession.use('tasks');
  const act = useAction();

  const load = (path: string) =>
    act.run(async () => {
      setTasks(await invoke('task_list', { sandboxPath: path }));
      setSandbox(path);
    });

  const columns = [...STATUSES, ...new Set(tasks.map((t) => t.status).filter((s) => !STATUSES.includes(s)))];

  return (
    <section class="task-board" data-task-board>
      <h2>Task board</h2>
      <form class="field-row"
        onSubmit={(event) => {
          event.preventDefault();
          void load(folder.trim());
        }}>
        <label for="board-sandbox">Sandbox folder</label>
        <input id="board-sandbox" type="text" spellcheck={false} placeholder="/path/to/project" value={folder}
          onInput={(e) => setFolder((e.target as HTMLInputElement).value)} />
        <button type="submit" disabled={act.busy || !folder.trim()}>Open board</button>
      </form>
      <ErrorText text={act.error} />
      {sandbox !== null && (
        <>
          <NewBoardTask sandbox={sandbox} onCreated={(task) => setTasks([...tasks, task])} />
          <div class="board-columns">
            {columns.map((status) => (
              <div key={status} class="board-column" data-board-column={status}>
                <h3>{status}</h3>
                {tasks.filter((t) => t.status === status).map((task) => (
                  <BoardCard key={task.id} sandbox={sandbox} task={task}
                    onChanged={(next) => setTasks(tasks.map((t) => (t.id === task.id ? next : t)))}
                    onDeleted={() => setTasks(tasks.filter((t) => t.id !== task.id))} />
                ))}
              </div>
            ))}
          </div>
        </>
      )}
    </section>
  );
}

// The new-task form as the user left it.
export const newBoardTaskForm = makeSessionStore(() => ({
  title: '',
  description: '',
  priority: 'medium',
  tags: '',
}));

function NewBoardTask({ sandbox, onCreated }: { sandbox: string; onCreated: (task: BoardTask) => void }) {
  const [title, setTitle] = newBoardTaskForm.use('title');
  const [description, setDescription] = newBoardTaskForm.use('description');
  const [priority, setPriority] = newBoardTaskForm.use('priority');
  const [tags, setTags] = newBoardTaskForm.use('tags');
  const act = useAction();
  return (
    <form class="card board-new" data-board-new
      onSubmit={(event) => {
        event.preventDefault();
        void act.run(async () => {
          const task = await invoke('task_create', {
            sandboxPath: sandbox, title: title.trim(), description: description || null, priority,
            assignee: null, tags: tagList(tags),
          });
          setTitle('');
          setDescription('');
          setTags('');
          onCreated(task);
        });
      }}>
      <input id="board-title" type="text" aria-label="Title" placeholder="New task" value={title}
        onInput={(e) => setTitle((e.target as HTMLInputElement).value)} />
      <textarea aria-label="Description" rows={2} value={description}
        onInput={(e) => setDescription((e.target as HTMLTextAreaElement).value)} />
      <select aria-label="Priority" value={priority} onChange={(e) => setPriority((e.target as HTMLSelectElement).value)}>
        {PRIORITIES.map((p) => <option key={p} value={p}>{p}</option>)}
      </select>
      <input type="text" aria-label="Tags" placeholder="tags, separated by commas" value={tags}
        onInput={(e) => setTags((e.target as HTMLInputElement).value)} />
      <ErrorText text={act.error} />
      <button type="submit" disabled={act.busy || !title.trim()}>Create task</button>
    </form>
  );
}

function BoardCard({ sandbox, task, onChanged, onDeleted }: {
  sandbox: string; task: BoardTask; onChanged: (task: BoardTask) => void; onDeleted: () => void;
}) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState({ ...task, tagText: task.tags.join(', ') });
  const act = useAction();
  const save = () =>
    act.run(async () => {
      const next = await invoke('task_update', {
        sandboxPath: sandbox, id: task.id,
        updates: {
          title: draft.title, description: draft.description, status: draft.status, priority: draft.priority,
          assignee: draft.assignee, tags: tagList(draft.tagText), dependsOn: null,
        },
      });
      setEditing(false);
      onChanged(next);
    });
  const remove = () =>
    act.run(async () => {
      await invoke('task_delete', { sandboxPath: sandbox, id: task.id });
      onDeleted();
    });
  const input = (label: string, key: 'title' | 'assignee' | 'tagText') => (
    <input type="text" aria-label={label} value={draft[key]}
      onInput={(e) => setDraft({ ...draft, [key]: (e.target as HTMLInputElement).value })} />
  );
  return (
    <div class="card board-card" data-board-task={task.id}>
      {editing ? (
        <form onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}>
          {input('Title', 'title')}
          <textarea aria-label="Description" rows={2} value={draft.description}
            onInput={(e) => setDraft({ ...draft, description: (e.target as HTMLTextAreaElement).value })} />
          <select aria-label="Status" value={draft.status} onChange={(e) => setDraft({ ...draft, status: (e.target as HTMLSelectElement).value })}>
            {[...new Set([...STATUSES, task.status])].map((s) => <option key={s} value={s}>{s}</option>)}
          </select>
          <select aria-label="Priority" value={draft.priority} onChange={(e) => setDraft({ ...draft, priority: (e.target as HTMLSelectElement).value })}>
            {[...new Set([...PRIORITIES, task.priority])].map((p) => <option key={p} value={p}>{p}</option>)}
          </select>
          {input('Assignee', 'assignee')}
          {input('Tags', 'tagText')}
          <span class="buttons">
            <button type="submit" disabled={act.busy}>Save</button>
            <button type="button" onClick={() => setEditing(false)}>Close</button>
          </span>
        </form>
      ) : (
        <>
          <strong>{task.title}</strong> <span class="muted">{task.id.slice(0, 8)}</span>
          {task.description && <p>{task.description}</p>}
          <p class="muted">{task.priority} · {task.assignee}{task.tags.length > 0 && ` · ${task.tags.join(', ')}`}</p>
          {task.dependsOn.length > 0 && <p class="muted">blocked by: {task.dependsOn.join(', ')}</p>}
          {task.notes.length > 0 && (
            <ol class="board-notes" data-board-notes>
              {task.notes.map((note, i) => <li key={i}>{note}</li>)}
            </ol>
          )}
          <span class="buttons">
            <button type="button" disabled={act.busy} onClick={() => void act.run(async () => {
              // Agents change the board too: the form starts from the task as it is stored now.
              const current = await invoke('task_get', { sandboxPath: sandbox, id: task.id });
              onChanged(current);
              setDraft({ ...current, tagText: current.tags.join(', ') });
              setEditing(true);
            })}>Edit</button>
            <button type="button" disabled={act.busy} onClick={() => void remove()}>Delete</button>
          </span>
        </>
      )}
      <ErrorText text={act.error} />
    </div>
  );
}
