// A file or folder path inside a line of text. Where the line is too narrow for it, the path gives
// up its middle to an ellipsis and keeps its last part, so it never widens its column; the whole
// path is its tooltip.
export function PathText({ path }: { path: string }) {
  const [head, tail] = pathParts(path);
  return (
    <span class="path-text" title={path} data-path={path}>
      {head && <span class="path-head">{head}</span>}
      <span class="path-tail">{tail}</span>
    </span>
  );
}

// The folders above a path's last part, and that part with its separator ("/a/b/c" is "/a/b"
// and "/c"); a trailing separator stays with the last part.
export function pathParts(path: string): [string, string] {
  const cut = path.replace(/\/+$/, '').lastIndexOf('/');
  return cut <= 0 ? ['', path] : [path.slice(0, cut), path.slice(cut)];
}

// A short note that may end in a path ("Exported to" and where).
export interface PathNote {
  text: string;
  path?: string;
}

export function PathNoteText({ note }: { note: PathNote }) {
  return (
    <>
      {note.text}
      {note.path !== undefined && (
        <>
          {' '}
          <PathText path={note.path} />
        </>
      )}
    </>
  );
}
