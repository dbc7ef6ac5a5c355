// The code artifacts the agent sessions kept: listed from the native index, each readable,
// exportable to a path, to the paired machine or as a commit to a GitHub repository, printable as
// a page, and deletable.

import { useState } from 'preact/hooks';

import { invoke } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import type { CodeArtifact } from '../../generated/commands';
import { readableDate } from '../../controls/dates';
import { counted } from '../../controls/plural';
import { type PathNote, PathNoteText } from '../../controls/path_text';

const listArtifacts = () => invoke('list_artifacts', { sessionId: null });

function ArtifactRow(props: { artifact: CodeArtifact; onChanged: () => void }) {
  const { artifact } = props;
  const [content, setContent] = useState<string | null>(null);
  const [destination, setDestination] = useState('');
  const [note, setNote] = useState<PathNote | null>(null);
  const [repository, setRepository] = useState('');
  const [repoPath, setRepoPath] = useState(artifact.fileName);
  const [branch, setBranch] = useState('');
  const [remotePath, setRemotePath] = useState('');
  const [owner, repo] = repository.trim().split('/');
  const action = useAction();
  return (
    <li data-artifact={artifact.id}>
      <strong class="artifact-name">{artifact.fileName}</strong>{' '}
      <span class="hint">
        {artifact.language} · {counted(artifact.lineCount, 'line')} · {counted(artifact.sizeBytes, 'byte')} · {readableDate(artifact.timestamp)}
      </span>
      <div class="actions">
        <button type="button" data-view
          onClick={() => action.run(async () => setContent(await invoke('get_artifact_content', { id: artifact.id })))}>
          View
        </button>
        <button type="button" data-print
          onClick={() =>
            action.run(async () => {
              const page = await invoke('generate_artifact_print_html', { id: artifact.id });
              const opened = window.open('', '_blank');
              opened?.document.write(page);
            })}>
          Print
        </button>
        <button type="button" data-delete
          onClick={() =>
            action.run(async () => {
              await invoke('delete_artifact', { id: artifact.id });
              props.onChanged();
            })}>
          Delete
        </button>
      </div>
      <TextField id={`artifact-export-${artifact.id}`} label="Export to" value={destination}
        placeholder="~/project/file.rs" onInput={setDestination} />
      <button type="button" data-export disabled={!destination}
        onClick={() =>
          action.run(async () => setNote({ text: 'Exported to', path: await invoke('export_artifact_to_file', {
            id: artifact.id, destPath: destination,
          }) }))}>
        Export
      </button>
      <TextField id={`artifact-remote-${artifact.id}`} label="Path on the paired machine" value={remotePath}
        placeholder="~/project/file.rs" onInput={setRemotePath} />
      <button type="button" data-send-paired disabled={!remotePath}
        onClick={() =>
          action.run(async () => setNote({ text: await invoke('stream_artifact_to_desktop', {
            id: artifact.id, destPath: remotePath,
          }) }))}>
        Send to the paired machine
      </button>
      <TextField id={`artifact-github-${artifact.id}`} label="GitHub repository" value={repository}
        placeholder="owner/name" onInput={setRepository} />
      <TextField id={`artifact-github-path-${artifact.id}`} label="Path in it" value={repoPath} onInput={setRepoPath} />
      <TextField id={`artifact-github-branch-${artifact.id}`} label="Branch" value={branch}
        placeholder="default branch" onInput={setBranch} />
      <button type="button" data-github-export disabled={!owner || !repo || !repoPath.trim()}
        onClick={() =>
          action.run(async () => setNote({ text: `Committed ${await invoke('export_artifact_to_github', {
            id: artifact.id, owner, repo, path: repoPath.trim(), branch: branch.trim() || null,
          })}` }))}>
        Commit to GitHub
      </button>
      {note && <p class="hint" data-export-note><PathNoteText note={note} /></p>}
      {content !== null && <pre class="artifact-content" data-content>{content}</pre>}
      <ErrorText text={action.error} />
    </li>
  );
}

export function ArtifactsPanel() {
  const artifacts = useLoaded(listArtifacts);
  return (
    <fieldset class="panel" data-panel="artifacts">
      <legend>Artifacts</legend>
      {artifacts.value && !artifacts.value.length && <p class="hint">No artifacts yet.</p>}
      <ul class="artifact-list">
        {(artifacts.value ?? []).map((artifact, index) => (
          <ArtifactRow key={`${artifact.id}-${index}`} artifact={artifact} onChanged={() => void artifacts.reload()} />
        ))}
      </ul>
      <ErrorText text={artifacts.error} />
    </fieldset>
  );
}
