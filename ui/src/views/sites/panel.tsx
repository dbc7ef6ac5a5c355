// The sites page: check the stored Cloudflare credentials, manage projects, deploy a folder,
// see a project's deployments, and scaffold a site from a template into a folder.

import { useCallback, useState } from 'preact/hooks';

import { CheckField } from '../../controls/check_field';
import { ErrorText } from '../../controls/error_text';
import { KeyGate } from '../../controls/key_gate';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { type CfProject, type CfSiteDeployment, type SiteTemplate, sitesCommands } from './commands';
import { counted } from '../../controls/plural';

export function SitesPanel() {
  return (
    <>
      <KeyGate
        holds={(s) => s.cloudflare_token && s.cloudflare_account}
        what="Sites need a Cloudflare API token and account ID"
      >
        <CloudflareProjects />
      </KeyGate>
      <Scaffold />
    </>
  );
}

function CloudflareProjects() {
  const projects = useLoaded(useCallback(() => sitesCommands.projects(), []));
  const [selected, setSelected] = useState<string | null>(null);
  // Counts the deploys, so that the listed project's deployments are read again after each one.
  const [deploys, setDeploys] = useState(0);
  const deployed = (name: string) => {
    setSelected(name);
    setDeploys((count) => count + 1);
  };
  return (
    <>
      <CredentialsCheck />
      <Projects
        projects={projects.value}
        error={projects.error}
        reload={projects.reload}
        selected={selected}
        onSelect={setSelected}
      />
      <Deploy projects={projects.value ?? []} reload={projects.reload} onDeployed={deployed} />
      {selected ? <Deployments key={`${selected}-${deploys}`} project={selected} /> : null}
    </>
  );
}

function CredentialsCheck() {
  const { busy, error, run } = useAction();
  const [count, setCount] = useState<number | null>(null);
  const verify = () =>
    run(async () => {
      setCount(null);
      setCount(await sitesCommands.verify());
    });
  return (
    <div class="card" data-sites-verify>
      <h3>Cloudflare credentials</h3>
      <p>The API token and account ID are kept in Settings, API keys.</p>
      <button onClick={verify} disabled={busy}>
        Check credentials
      </button>
      {count !== null ? <p data-sites-verified>Credentials work: {counted(count, 'project')}.</p> : null}
      <ErrorText text={error} />
    </div>
  );
}

function Projects(props: {
  projects: CfProject[] | null;
  error: string | null;
  reload: () => Promise<void>;
  selected: string | null;
  onSelect: (name: string) => void;
}) {
  const [name, setName] = useState('');
  const [branch, setBranch] = useState('');
  const [confirming, setConfirming] = useState<string | null>(null);
  const { busy, error, run } = useAction();
  const create = () =>
    run(async () => {
      if (name.trim() === '') return;
      await sitesCommands.createProject(name.trim(), branch.trim() === '' ? null : branch.trim());
      setName('');
      setBranch('');
      await props.reload();
    });
  const remove = (project: string) =>
    run(async () => {
      await sitesCommands.deleteProject(project);
      setConfirming(null);
      await props.reload();
    });
  return (
    <div class="card" data-sites-projects>
      <h3>Projects</h3>
      <button onClick={() => void props.reload()}>Refresh</button>
      <ErrorText text={props.error} />
      {props.projects && props.projects.length === 0 ? <p>No projects yet.</p> : null}
      <ul>
        {(props.projects ?? []).map((project) => (
          <li key={project.name} data-project={project.name} class={props.selected === project.name ? 'selected' : ''}>
            <strong>{project.name}</strong> {project.subdomain ? `${project.subdomain}.pages.dev` : ''} (
            {project.productionBranch}){project.domains.length > 0 ? ` ${project.domains.join(', ')}` : ''}
            <button onClick={() => props.onSelect(project.name)}>Deployments</button>
            {confirming === project.name ? (
              <span class="confirm" role="group" aria-label={`Delete ${project.name}`} data-delete-confirm>
                Delete {project.name} and its deployments?
                <button onClick={() => void remove(project.name)} disabled={busy}>
                  Delete
                </button>
                <button onClick={() => setConfirming(null)}>Keep</button>
              </span>
            ) : (
              <button onClick={() => setConfirming(project.name)}>Delete…</button>
            )}
          </li>
        ))}
      </ul>
      <TextField id="sites-new-name" label="New project" value={name} onInput={setName} />
      <TextField id="sites-new-branch" label="Production branch" placeholder="main" value={branch} onInput={setBranch} />
      <button onClick={create} disabled={busy || name.trim() === ''}>
        Create project
      </button>
      <ErrorText text={error} />
    </div>
  );
}

function Deploy(props: { projects: CfProject[]; reload: () => Promise<void>; onDeployed: (name: string) => void }) {
  const [project, setProject] = useState('');
  const [folder, setFolder] = useState('');
  const [branch, setBranch] = useState('');
  const [includeSecrets, setIncludeSecrets] = useState(false);
  // Files of the last deploy's left-out list the user ticked to send on the next one.
  const [includeFiles, setIncludeFiles] = useState<string[]>([]);
  const [deployed, setDeployed] = useState<CfSiteDeployment | null>(null);
  const { busy, error, run } = useAction();
  // A ticked path names a file of the folder it was listed for.
  const changeFolder = (value: string) => {
    setFolder(value);
    setIncludeFiles([]);
  };
  const choose = () =>
    run(async () => {
      const picked = await sitesCommands.chooseFolder('Folder to deploy');
      if (picked) changeFolder(picked);
    });
  const deploy = () =>
    run(async () => {
      setDeployed(null);
      const name = project.trim();
      const result = await sitesCommands.deploy(
        name,
        folder,
        branch.trim() === '' ? null : branch.trim(),
        includeSecrets,
        includeFiles,
      );
      setDeployed(result);
      // The choices hold for one deploy only.
      setIncludeSecrets(false);
      setIncludeFiles([]);
      await props.reload();
      props.onDeployed(name);
    });
  return (
    <div class="card" data-sites-deploy>
      <h3>Deploy a folder</h3>
      <TextField id="sites-deploy-project" label="Project" list="sites-project-names" value={project} onInput={setProject} />
      <datalist id="sites-project-names">
        {props.projects.map((p) => (
          <option key={p.name} value={p.name} />
        ))}
      </datalist>
      <TextField id="sites-deploy-folder" label="Folder" value={folder} onInput={changeFolder} />
      <button onClick={choose} disabled={busy}>
        Choose folder…
      </button>
      <TextField id="sites-deploy-branch" label="Branch" placeholder="main" value={branch} onInput={setBranch} />
      <label>
        <input
          type="checkbox"
          id="sites-deploy-secrets"
          checked={includeSecrets}
          onChange={() => setIncludeSecrets(!includeSecrets)}
        />{' '}
        Include hidden secret files (.env, .htpasswd, keys)
      </label>
      <button onClick={deploy} disabled={busy || project.trim() === '' || folder === ''}>
        {busy ? 'Deploying…' : 'Deploy'}
      </button>
      {deployed ? (
        <p data-sites-deployed>
          Deployed {deployed.id}: <a href={deployed.url}>{deployed.url}</a>
        </p>
      ) : null}
      {deployed && deployed.leftOutFiles.length > 0 ? (
        <div data-sites-left-out>
          <p>Left out as secret files (tick one to send it with the next deploy):</p>
          <ul>
            {deployed.leftOutFiles.map((path, index) => (
              <li key={path} class="left-out-file" data-left-out-file={path}>
                <CheckField
                  id={`sites-include-${index}`}
                  label={`Include ${path}`}
                  checked={includeFiles.includes(path)}
                  onChange={(on) =>
                    setIncludeFiles(on ? [...includeFiles, path] : includeFiles.filter((p) => p !== path))
                  }
                />
                <span data-left-out-reason>{deployed.leftOutReasons[path] ?? ''}</span>
              </li>
            ))}
          </ul>
        </div>
      ) : null}
      {deployed && deployed.skippedFiles.length > 0 ? (
        <p data-sites-skipped>Skipped, as they link outside the folder or are hard links: {deployed.skippedFiles.join(', ')}</p>
      ) : null}
      <ErrorText text={error} />
    </div>
  );
}

function Deployments({ project }: { project: string }) {
  const listed = useLoaded(useCallback(() => sitesCommands.deployments(project), [project]));
  return (
    <div class="card" data-sites-deployments={project}>
      <h3>Deployments of {project}</h3>
      <button onClick={() => void listed.reload()}>Refresh</button>
      <ErrorText text={listed.error} />
      {listed.value && listed.value.length === 0 ? <p>No deployments yet.</p> : null}
      <ul>
        {(listed.value ?? []).map((deployment) => (
          <li key={deployment.id} data-deployment={deployment.id}>
            {deployment.url} {deployment.environment} {deployment.createdOn ?? ''}
          </li>
        ))}
      </ul>
    </div>
  );
}

function Scaffold() {
  const templates = useLoaded(useCallback(() => sitesCommands.templates(), []));
  const [chosen, setChosen] = useState<string>('');
  const [values, setValues] = useState<Record<string, string>>({});
  const [folder, setFolder] = useState('');
  const [written, setWritten] = useState<string[] | null>(null);
  const { busy, error, run } = useAction();
  const template: SiteTemplate | undefined = (templates.value ?? []).find((t) => t.id === chosen) ?? templates.value?.[0];
  const pick = (id: string) => {
    setChosen(id);
    setValues({});
    setWritten(null);
  };
  const choose = () =>
    run(async () => {
      const picked = await sitesCommands.chooseFolder('Folder for the new site');
      if (picked) setFolder(picked);
    });
  const scaffold = () =>
    run(async () => {
      if (!template) return;
      setWritten(null);
      setWritten(await sitesCommands.scaffold(template.id, values, folder));
    });
  return (
    <div class="card" data-sites-scaffold>
      <h3>Start a site from a template</h3>
      <ErrorText text={templates.error} />
      <div class="field-row">
        <label for="sites-template">Template</label>
        <select id="sites-template" value={template?.id ?? ''} onChange={(e) => pick((e.target as HTMLSelectElement).value)}>
          {(templates.value ?? []).map((t) => (
            <option key={t.id} value={t.id}>
              {t.name}
            </option>
          ))}
        </select>
      </div>
      {template ? <p>{template.description}</p> : null}
      {(template?.customizableFields ?? []).map((field) => (
        <div class="field-row" key={`${template!.id}-${field.key}`}>
          <label for={`sites-field-${field.key}`}>{field.label}</label>
          {field.fieldType === 'textarea' ? (
            <textarea
              id={`sites-field-${field.key}`}
              placeholder={field.defaultValue}
              value={values[field.key] ?? ''}
              onInput={(e) => setValues({ ...values, [field.key]: (e.target as HTMLTextAreaElement).value })}
            />
          ) : field.fieldType === 'color' ? (
            <input
              id={`sites-field-${field.key}`}
              type="color"
              value={values[field.key] ?? field.defaultValue}
              onInput={(e) => setValues({ ...values, [field.key]: (e.target as HTMLInputElement).value })}
            />
          ) : (
            <input
              id={`sites-field-${field.key}`}
              type="text"
              placeholder={field.defaultValue}
              value={values[field.key] ?? ''}
              onInput={(e) => setValues({ ...values, [field.key]: (e.target as HTMLInputElement).value })}
            />
          )}
        </div>
      ))}
      <TextField id="sites-scaffold-folder" label="Folder" value={folder} onInput={setFolder} />
      <button onClick={choose} disabled={busy}>
        Choose folder…
      </button>
      <button onClick={scaffold} disabled={busy || !template || folder === ''}>
        Scaffold
      </button>
      {written ? (
        <ul data-sites-written>
          {written.map((path) => (
            <li key={path}>{path}</li>
          ))}
        </ul>
      ) : null}
      <ErrorText text={error} />
    </div>
  );
}
