import { useEffect } from 'preact/hooks';

import { UnsavedQuestion } from './controls/unsaved_question';
import { connectMenu } from './menu_events';
import { PermissionDialogs } from './permissions/dialogs';
import { findRoute } from './routes';
import { navigate, useRoute } from './router';
import { Sidebar } from './sidebar';
import { guardUnload } from './stores/unsaved';
import { followSystemTheme } from './theme';
import { NotFound } from './views/not_found/page';

export function App() {
  const route = useRoute();
  useEffect(() => connectMenu(navigate), []);
  useEffect(() => followSystemTheme(), []);
  useEffect(() => guardUnload(), []);

  const info = findRoute(route);
  return (
    <div class="shell">
      <Sidebar current={route} />
      <main class="content">{info ? <info.page info={info} /> : <NotFound path={route} />}</main>
      <PermissionDialogs />
      <UnsavedQuestion />
    </div>
  );
}
