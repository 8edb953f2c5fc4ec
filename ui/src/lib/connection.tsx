import { createContext, useContext, type ReactNode } from "react";
import { invoke } from "./core";
import { useCoreState } from "./core-state";

const ConnectionContext = createContext<boolean | null>(null);

const readConnection = () => invoke("connection.get");

export function ConnectionProvider({ children }: { children: ReactNode }) {
  const [{ online }] = useCoreState("online", readConnection, { online: true });
  return <ConnectionContext.Provider value={online}>{children}</ConnectionContext.Provider>;
}

export function useOnline(): boolean {
  const value = useContext(ConnectionContext);
  if (value === null) throw new Error("useOnline outside ConnectionProvider");
  return value;
}
