// Google Cloud, which the Vertex AI features use: the gcloud tool's sign-in and the active
// project.

import { useEffect, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { commands } from './commands';

export function GcloudPanel() {
  const status = useLoaded(commands.gcloudStatus);
  const [project, setProject] = useState('');
  const [edited, setEdited] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [signingIn, setSigningIn] = useState(false);
  const action = useAction();

  // The tool's own project fills the field until the user types in it.
  useEffect(() => {
    if (!edited && status.value?.project) setProject(status.value.project);
  }, [status.value, edited]);

  const setActive = () =>
    action.run(async () => {
      setMessage(null);
      setMessage(await commands.setGcloudProject(project.trim()));
      setEdited(false);
      await status.reload();
    });
  const signIn = () =>
    action.run(async () => {
      setMessage(null);
      setSigningIn(true);
      try {
        setMessage(await commands.gcloudLogin());
      } finally {
        setSigningIn(false);
        await status.reload();
      }
    });
  const check = () => action.run(status.reload);

  const current = status.value;
  return (
    <fieldset class="panel" data-panel="gcloud">
      <legend>Google Cloud</legend>
      {!current && !status.error && <p class="muted">Checking the gcloud tool…</p>}
      {current && (
        <div data-gcloud-status>
          {current.authenticated ? (
            <p>
              Signed in as <strong>{current.account}</strong>
              {current.project ? (
                <>
                  {' '}
                  · project <strong>{current.project}</strong>
                </>
              ) : (
                ' · no project set'
              )}
            </p>
          ) : (
            <p class="muted">{current.error}</p>
          )}
        </div>
      )}
      <ErrorText text={status.error} />
      <div class="row">
        <button onClick={signIn} disabled={action.busy}>
          Sign In
        </button>
        <button onClick={check} disabled={action.busy}>
          Check again
        </button>
      </div>
      {signingIn && (
        <p class="muted" role="status">
          Finish signing in with Google in your browser…
        </p>
      )}
      <div class="field-row">
        <label for="gcloud-project">Project ID</label>
        <input
          id="gcloud-project"
          type="text"
          spellcheck={false}
          placeholder="my-project-123"
          value={project}
          onInput={(event) => {
            setEdited(true);
            setProject((event.target as HTMLInputElement).value);
          }}
        />
        <button onClick={setActive} disabled={action.busy || project.trim() === ''}>
          Set project
        </button>
      </div>
      {message && <p role="status">{message}</p>}
      <ErrorText text={action.error} />
    </fieldset>
  );
}
