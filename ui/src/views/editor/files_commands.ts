// The native file commands as the editor calls them. Paths are the user's own, used as given.

import { invoke } from '../../bridge';

export type { FileContent, FsDirEntry, FsSearchMatch } from '../../generated/commands';

export const fileCommands = {
  listDir: (path: string) => invoke('fs_list_dir', { path }),
  listAll: (root: string) => invoke('fs_list_all_files', { root }),
  read: (path: string) => invoke('fs_read_file', { path }),
  write: (path: string, content: string) => invoke('fs_write_file', { path, content }),
  createFile: (path: string) => invoke('fs_create_file', { path }),
  createDir: (path: string) => invoke('fs_create_dir', { path }),
  rename: (oldPath: string, newPath: string) => invoke('fs_rename', { oldPath, newPath }),
  remove: (path: string) => invoke('fs_delete', { path }),
  search: (root: string, query: string, caseSensitive: boolean, isRegex: boolean) =>
    invoke('fs_search_in_files', { root, query, caseSensitive, isRegex }),
};

export function joinPath(folder: string, name: string): string {
  return folder.endsWith('/') ? folder + name : `${folder}/${name}`;
}

export function parentOf(path: string): string {
  const cut = path.replace(/\/+$/, '').lastIndexOf('/');
  return cut <= 0 ? '/' : path.slice(0, cut);
}
