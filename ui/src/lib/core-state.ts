import { useEffect, useState } from "react";
import { onCoreEvent, type CoreEventName, type CoreEvents } from "./core";

type Reader<K extends CoreEventName> = () => Promise<CoreEvents[K]>;

// Follows one piece of core state: read it once, then take every event. An event that arrives
// before the first read answers is newer, so the read's answer is dropped.
export function useCoreState<K extends CoreEventName>(
  event: K,
  read: Reader<K>,
  initial: CoreEvents[K],
): [CoreEvents[K], (value: CoreEvents[K]) => void] {
  const [state, setState] = useState(initial);
  useEffect(() => {
    let heardEvent = false;
    let alive = true;
    const stop = onCoreEvent(event, (payload) => {
      heardEvent = true;
      setState(payload);
    });
    read().then(
      (value) => {
        if (alive && !heardEvent) setState(value);
      },
      () => undefined,
    );
    return () => {
      alive = false;
      stop();
    };
    // `read` is a module-level function for every caller, so the event names the state.
  }, [event]);
  return [state, setState];
}
