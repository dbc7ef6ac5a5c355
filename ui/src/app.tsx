import { useEffect } from 'preact/hooks';

import { StartNotices } from './controls/start_notices';
import { ConfirmQuestion } from './controls/confirm_question';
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
import { confirmEndingTerminals, openTerminals } from './views/terminal/sessions';

function quit() {
  invokePlugin('plugin:process|exit', { code: 0 }).catch((error) => console.warn('Could not quit:', error));
}

// Programs running in the terminals (vim, a build) end with the app: the user is asked first.
function quitUnlessKept() {
  confirmEndingTerminals(null)
    .catch((error) => {
      console.warn('Could not tell which terminals are busy:', error);
      return true;
    })
    .then((go) => go && quit());
}

export function App() {
  const route = useRoute();
  useEffect(() => connectMenu(navigate), []);
  useEffect(() => followSystemTheme(), []);
  useEffect(() => guardUnload(), []);
  // The window stays while its question is open; saved or dropped, the work lets the app end.
  useEffect(() => guardClose(quitUnlessKept, () => openTerminals().length > 0), []);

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
      <ConfirmQuestion />
    </div>
  );
}
