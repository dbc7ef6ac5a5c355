// Keystrokes reach a session in the order they were typed: one send is in flight at a time and
// what is typed meanwhile goes in the next one, joined. (Each call runs as its own task on the
// native side, so two calls sent together may be carried out in either order.)

export function orderedInput(send: (data: string) => Promise<unknown>, onError: (failure: unknown) => void) {
  let pending = '';
  let inFlight = false;
  const flush = () => {
    if (inFlight || pending === '') return;
    const data = pending;
    pending = '';
    inFlight = true;
    send(data)
      .catch(onError)
      .finally(() => {
        inFlight = false;
        flush();
      });
  };
  return (data: string) => {
    pending += data;
    flush();
  };
}
