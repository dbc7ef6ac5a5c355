export function NotFound({ path }: { path: string }) {
  return (
    <section class="view">
      <h1>Nothing here</h1>
      <p class="holds">
        Kestrune has no view at <code>{path}</code>. <a href="#/">Back to Chat</a>
      </p>
    </section>
  );
}
