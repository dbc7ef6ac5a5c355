// Mission control's state that outlives the page: the tab shown, the open form and the mission
// (or research) open in it, so that a visit to another page comes back to the same place.

import { makeSessionStore } from '../../stores/chat_session';

export const missionControlSession = makeSessionStore(() => ({
  openId: null as string | null,
  form: null as 'create' | 'import' | null,
  tab: 'missions' as 'missions' | 'research',
  researchId: null as string | null,
}));
