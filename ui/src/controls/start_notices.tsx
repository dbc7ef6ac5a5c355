// What the native side tells the user once the page is up (a protection the program runs
// without), carried in by the bridge. Each stays at the top of every page until dismissed.

import { useState } from 'preact/hooks';

import { startNotices } from '../bridge';

export function StartNotices() {
  const [notices] = useState(startNotices);
  const [dismissed, setDismissed] = useState<ReadonlySet<number>>(new Set());
  return (
    <>
      {notices.map(
        (text, index) =>
          !dismissed.has(index) && (
            <div key={index} class="notice critical start-notice" role="alert" data-start-notice>
              <span>{text}</span>
              <button
                class="dismiss"
                aria-label="Dismiss"
                onClick={() => setDismissed(new Set([...dismissed, index]))}
              >
                ×
              </button>
            </div>
          ),
      )}
    </>
  );
}
