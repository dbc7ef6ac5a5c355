// The native Pages commands as the sites page calls them; records are the native declarations'
// (generated/commands.ts). Folders are chosen through the window's dialogs.

import { invoke, invokePlugin } from '../../bridge';

export type { CfDeployment, CfProject, CfSiteDeployment, SiteTemplate } from '../../generated/commands';

export const sitesCommands = {
  verify: () => invoke('cf_pages_verify'),
  projects: () => invoke('cf_pages_list_projects'),
  createProject: (name: string, branch: string | null) => invoke('cf_pages_create_project', { name, branch }),
  deleteProject: (name: string) => invoke('cf_pages_delete_project', { name }),
  // includeFiles: files a previous deploy left out that the user chose to send this time.
  deploy: (
    projectName: string,
    directory: string,
    branch: string | null,
    includeSecretFiles: boolean,
    includeFiles: string[],
  ) => invoke('cf_pages_deploy', { projectName, directory, branch, includeSecretFiles, includeFiles }),
  deployments: (projectName: string) => invoke('cf_pages_list_deployments', { projectName }),
  templates: () => invoke('cf_pages_list_templates'),
  scaffold: (templateId: string, customizations: Record<string, string>, outputDir: string) =>
    invoke('cf_pages_scaffold', { templateId, customizations, outputDir }),
  chooseFolder: (title: string) => invokePlugin<string | null>('plugin:dialog|open', { directory: true, title }),
};
