import { createContext, useContext, type ReactNode } from "react";
import { invoke } from "./transport";
import type { ActiveWarehouseState } from "./contract";
import { coreState, useCoreState } from "./core-state";

interface ActiveWarehouseValue extends ActiveWarehouseState {
  set: (id: number) => Promise<void>;
}

const ActiveWarehouseContext = createContext<ActiveWarehouseValue | null>(null);

export const activeWarehouseState = coreState(
  "activeWarehouse",
  () => invoke("activeWarehouse.get"),
  { id: null, warehouses: [] },
);

export function ActiveWarehouseProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useCoreState(activeWarehouseState);
  const value: ActiveWarehouseValue = {
    ...state,
    set: async (id) => setState(await invoke("activeWarehouse.set", { id })),
  };
  return (
    <ActiveWarehouseContext.Provider value={value}>{children}</ActiveWarehouseContext.Provider>
  );
}

export function useActiveWarehouse(): ActiveWarehouseValue {
  const value = useContext(ActiveWarehouseContext);
  if (!value) throw new Error("useActiveWarehouse outside ActiveWarehouseProvider");
  return value;
}

export function activeWarehouseName(state: ActiveWarehouseState): string | null {
  return state.warehouses.find((w) => w.id === state.id)?.name ?? null;
}
