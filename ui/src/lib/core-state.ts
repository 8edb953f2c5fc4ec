import { useSyncExternalStore } from "react";
import { onCoreEvent, onEventsConnected } from "./transport";
import type { CoreEventName, CoreEvents } from "./contract";

type Reader<K extends CoreEventName> = () => Promise<CoreEvents[K]>;
type Listen<K extends CoreEventName> = (deliver: (payload: CoreEvents[K]) => void) => void;
// Calls back each time the events start reaching the page again (browser mode's stream opening).
type Connected = (reconnected: () => void) => void;

// One piece of core state for the whole page: read, then every event. Whatever is heard after a
// read was sent is newer than its answer, so a late answer is dropped. A change the core made while
// its events could not reach the page (before browser mode's stream was open, or while it
// reconnects) is no event the page ever hears: the state is read again each time they can.
export interface CoreState<K extends CoreEventName> {
  // Sends the read and starts listening; later calls do nothing. The page calls it as soon as
  // its first script runs, so the first screen is drawn from the core's answer.
  follow(): void;
  current(): CoreEvents[K];
  // The first value heard from the core (an answer, an event or a command's answer) that
  // `accepts` takes; the initial value is not heard.
  heard(accepts?: (value: CoreEvents[K]) => boolean): Promise<CoreEvents[K]>;
  set(value: CoreEvents[K]): void;
  subscribe(listener: () => void): () => void;
}

export function followedState<K extends CoreEventName>(
  read: Reader<K>,
  listen: Listen<K>,
  initial: CoreEvents[K],
  connected: Connected = () => undefined,
): CoreState<K> {
  let value = initial;
  let following = false;
  // Reads and what is heard are ordered on one clock: an answer stands unless something was heard
  // after its read was sent (an event, a command's answer, the answer to a later read).
  let clock = 0;
  let heardAt = 0;
  const listeners = new Set<() => void>();
  const waiters = new Set<(value: CoreEvents[K]) => boolean>();
  const take = (next: CoreEvents[K], at: number) => {
    heardAt = at;
    value = next;
    waiters.forEach((waiter) => waiter(next) && waiters.delete(waiter));
    listeners.forEach((listener) => listener());
  };
  const publish = (next: CoreEvents[K]) => take(next, ++clock);
  const readNow = () => {
    const sentAt = ++clock;
    read().then(
      (answer) => {
        if (heardAt < sentAt) take(answer, sentAt);
      },
      () => undefined,
    );
  };
  return {
    follow() {
      if (following) return;
      following = true;
      listen(publish);
      connected(readNow);
      readNow();
    },
    current: () => value,
    heard(accepts = () => true) {
      return new Promise((resolve) => {
        const waiter = (next: CoreEvents[K]) => accepts(next) && (resolve(next), true);
        if (heardAt === 0 || !waiter(value)) waiters.add(waiter);
      });
    },
    set: publish,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export function coreState<K extends CoreEventName>(
  event: K,
  read: Reader<K>,
  initial: CoreEvents[K],
): CoreState<K> {
  return followedState(read, (deliver) => onCoreEvent(event, deliver), initial, onEventsConnected);
}

export function useCoreState<K extends CoreEventName>(
  state: CoreState<K>,
): [CoreEvents[K], (value: CoreEvents[K]) => void] {
  state.follow();
  return [useSyncExternalStore(state.subscribe, state.current), state.set];
}
