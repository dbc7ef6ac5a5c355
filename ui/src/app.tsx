import { useEffect } from 'preact/hooks';

import { StartNotices } from './controls/start_notices';
import { UnsavedQuestion } from './controls/unsaved_question';
import { connectMenu } from './menu_events';
import { PermissionDialogs } from './permissions/dialogs';
import { findRoute } from './routes';
import { navigate, useRoute } from './router';
import { Sidebar } from './sidebar';
import { invokePlugin } from './bridge';
import { guardClose, guardUnload } from './stores/unsaved';
import { followSystemTheme } from './theme';
import { NotFound } from './views/not_found/page';

function quit() {
  invokePlugin('plugin:process|exit', { code: 0 }).catch((error) => console.warn('Could not quit:', error));
}

export function App() {
  const route = useRoute();
  useEffect(() => connectMenu(navigate), []);
  useEffect(() => followSystemTheme(), []);
  useEffect(() => guardUnload(), []);
  // The window stays while its question is open; saved or dropped, the work lets the app end.
  useEffect(() => guardClose(quit), []);

  const info = findRoute(route);
  return (
    <div class="shell">
      <Sidebar current={route} />
      <main class="content">
        <StartNotices />
        {info ? <info.page info={info} /> : <NotFound path={route} />}
      </main>
      <PermissionDialogs />
      <UnsavedQuestion />
    </div>
  );
}
