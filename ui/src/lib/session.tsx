import { createContext, useContext, type ReactNode } from "react";
import { invoke } from "./transport";
import type { SessionState } from "./contract";
import { coreState, useCoreState } from "./core-state";

interface SessionValue extends SessionState {
  login: (email: string, password: string) => Promise<void>;
  register: (form: {
    empresa: string;
    name: string;
    email: string;
    password: string;
    password_confirmation: string;
  }) => Promise<void>;
  logout: () => Promise<void>;
}

const SessionContext = createContext<SessionValue | null>(null);

// Loading until the core has restored the stored sign-in, or found none.
export const sessionState = coreState("session", () => invoke("session.get"), {
  status: "loading",
  user: null,
});

// The core restores the stored sign-in, talks to the server and keeps the token; the view only
// follows the status and asks for sign-in, registration and sign-out.
export function SessionProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useCoreState(sessionState);

  const value: SessionValue = {
    ...state,
    login: async (email, password) => setState(await invoke("session.login", { email, password })),
    register: async (form) => setState(await invoke("session.register", form)),
    logout: async () => setState(await invoke("session.logout")),
  };
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useSession(): SessionValue {
  const value = useContext(SessionContext);
  if (!value) throw new Error("useSession outside SessionProvider");
  return value;
}
