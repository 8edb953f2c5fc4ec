import { useState } from "react";
import { RouterProvider } from "react-router";
import { ActiveWarehouseProvider } from "@/lib/active-warehouse";
import { ConnectionProvider } from "@/lib/connection";
import { DataProvider } from "@/lib/data";
import { lazyComponent, useLoadedAfter } from "@/lib/lazy-component";
import { SessionProvider } from "@/lib/session";
import { SyncProvider } from "@/lib/sync";
import { ThemeProvider, useTheme } from "@/lib/theme";
import { createAppRouter } from "./router";

// The toasts belong to the whole window, so they show on the public screens too. Their code comes
// a moment after the program has opened, out of the way of its first screen; a toast raised
// before is shown once they are in.
const Toaster = lazyComponent(() => import("@/components/toaster"), "Toaster");
const TOASTER_AFTER_MS = 500;
const toasterDue = () => new Promise((resolve) => window.setTimeout(resolve, TOASTER_AFTER_MS));

function WindowToaster() {
  const { palette } = useTheme();
  return useLoadedAfter(Toaster, toasterDue) ? <Toaster theme={palette} /> : null;
}

// Each service may use those above it: the active warehouse reads the session and the
// connection, the sync engine all three, the screens' reads follow the sync, and every screen
// reads them all.
export function App() {
  const [router] = useState(createAppRouter);
  return (
    <ThemeProvider>
      <SessionProvider>
        <ConnectionProvider>
          <ActiveWarehouseProvider>
            <SyncProvider>
              <DataProvider>
                <RouterProvider router={router} />
              </DataProvider>
            </SyncProvider>
          </ActiveWarehouseProvider>
        </ConnectionProvider>
      </SessionProvider>
      <WindowToaster />
    </ThemeProvider>
  );
}
