import { createContext, useContext, type ReactNode } from "react";
import { invoke } from "./transport";
import { coreState, useCoreState } from "./core-state";

const ConnectionContext = createContext<boolean | null>(null);

export const connectionState = coreState("online", () => invoke("connection.get"), {
  online: true,
});

export function ConnectionProvider({ children }: { children: ReactNode }) {
  const [{ online }] = useCoreState(connectionState);
  return <ConnectionContext.Provider value={online}>{children}</ConnectionContext.Provider>;
}

export function useOnline(): boolean {
  const value = useContext(ConnectionContext);
  if (value === null) throw new Error("useOnline outside ConnectionProvider");
  return value;
}
