import { useState } from "react";
import { RouterProvider } from "react-router";
import { Toaster } from "@/components/toaster";
import { ActiveWarehouseProvider } from "@/lib/active-warehouse";
import { ConnectionProvider } from "@/lib/connection";
import { DataProvider } from "@/lib/data";
import { SessionProvider } from "@/lib/session";
import { SyncProvider } from "@/lib/sync";
import { ThemeProvider, useTheme } from "@/lib/theme";
import { createAppRouter } from "./router";

// The toasts belong to the whole window, so they show on the public screens too.
function WindowToaster() {
  const { palette } = useTheme();
  return <Toaster theme={palette} />;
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
