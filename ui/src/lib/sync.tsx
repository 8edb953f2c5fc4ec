import { createContext, useContext, useEffect, useSyncExternalStore, type ReactNode } from "react";
import { invoke } from "./transport";
import type { SyncState } from "./contract";
import { coreState, useCoreState } from "./core-state";

interface SyncValue extends SyncState {
  syncNow: () => Promise<void>;
}

const SyncContext = createContext<SyncValue | null>(null);

export const syncState = coreState("sync", () => invoke("sync.get"), {
  status: "idle",
  pending: 0,
  failed: 0,
  lastSyncAt: null,
});

// The engine reports its outcome through the sync event; a failed sync shows in the badge.
export function syncNow(): Promise<void> {
  return invoke("sync.now").then(
    () => undefined,
    () => undefined,
  );
}

// One figure of the sync state: the component draws again only when that figure changes, not on
// each of the events a sync sends (a sync that finds no server sends eight within a few
// milliseconds, and every screen that asked for the whole state was drawn eight times).
export function useSyncValue<T>(select: (state: SyncState) => T): T {
  syncState.follow();
  return useSyncExternalStore(syncState.subscribe, () => select(syncState.current()));
}

export function SyncProvider({ children }: { children: ReactNode }) {
  const [state] = useCoreState(syncState);

  // The core starts a sync when the window shows again, if the last one is old enough.
  useEffect(() => {
    const visible = () => {
      if (document.visibilityState === "visible") invoke("window.visible").catch(() => undefined);
    };
    document.addEventListener("visibilitychange", visible);
    return () => document.removeEventListener("visibilitychange", visible);
  }, []);

  const value: SyncValue = { ...state, syncNow };
  return <SyncContext.Provider value={value}>{children}</SyncContext.Provider>;
}

export function useSync(): SyncValue {
  const value = useContext(SyncContext);
  if (!value) throw new Error("useSync outside SyncProvider");
  return value;
}
