import { use } from "react";

// The screen a navigation goes to waits, for at most HOLD_MS, for the read asked ahead for it:
// the router draws a navigation as a transition, and a transition that suspends keeps the screen
// being left on show. A quick answer is then drawn in the new screen's first frame, instead of a
// placeholder that is laid out and painted only to be replaced a few milliseconds later; a slow
// one still gets its placeholder when the wait ends.
export const HOLD_MS = 100;

const holds = new Map<string, Promise<void>>();

// Holds the screen of the navigation to `locationKey` until `read` settles, however it does, or
// the wait ends.
export function holdScreen(locationKey: string, read: Promise<unknown>) {
  const waited = new Promise<void>((resolve) => setTimeout(resolve, HOLD_MS));
  const release = () => {
    holds.delete(locationKey);
  };
  holds.set(locationKey, Promise.race([read, waited]).then(release, release));
}

// What the screen of the navigation to `locationKey` waits for; undefined once it may be drawn.
export function screenHold(locationKey: string): Promise<void> | undefined {
  return holds.get(locationKey);
}

// Suspends the screen of the navigation to `locationKey` while it is held; a screen drawn for any
// other reason (the opening one, an urgent update) never is.
export function useScreenHold(locationKey: string) {
  const hold = screenHold(locationKey);
  if (hold) use(hold);
}
