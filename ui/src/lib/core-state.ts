import { useSyncExternalStore } from "react";
import { onCoreEvent } from "./transport";
import type { CoreEventName, CoreEvents } from "./contract";

type Reader<K extends CoreEventName> = () => Promise<CoreEvents[K]>;
type Listen<K extends CoreEventName> = (deliver: (payload: CoreEvents[K]) => void) => void;

// One piece of core state for the whole page: read once, then every event. Whatever is heard
// after the read was sent is newer than its answer, so a late answer is dropped.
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
): CoreState<K> {
  let value = initial;
  let following = false;
  let newerThanRead = false;
  const listeners = new Set<() => void>();
  const waiters = new Set<(value: CoreEvents[K]) => boolean>();
  const publish = (next: CoreEvents[K]) => {
    newerThanRead = true;
    value = next;
    waiters.forEach((waiter) => waiter(next) && waiters.delete(waiter));
    listeners.forEach((listener) => listener());
  };
  return {
    follow() {
      if (following) return;
      following = true;
      listen(publish);
      read().then(
        (answer) => {
          if (!newerThanRead) publish(answer);
        },
        () => undefined,
      );
    },
    current: () => value,
    heard(accepts = () => true) {
      return new Promise((resolve) => {
        const waiter = (next: CoreEvents[K]) => accepts(next) && (resolve(next), true);
        if (!newerThanRead || !waiter(value)) waiters.add(waiter);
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
  return followedState(read, (deliver) => onCoreEvent(event, deliver), initial);
}

export function useCoreState<K extends CoreEventName>(
  state: CoreState<K>,
): [CoreEvents[K], (value: CoreEvents[K]) => void] {
  state.follow();
  return [useSyncExternalStore(state.subscribe, state.current), state.set];
}
