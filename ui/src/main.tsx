import { activeWarehouseState } from "@/lib/active-warehouse";
import { connectionState } from "@/lib/connection";
import { sessionState } from "@/lib/session";
import { syncState } from "@/lib/sync";
import { loadStoredTheme } from "@/lib/theme";

// The core answers these while the screens' code is still loading, so the first screen is drawn
// with the stored theme and the session as the core has it rather than with placeholders. Same
// order as the services are built in.
void loadStoredTheme();
for (const state of [sessionState, connectionState, activeWarehouseState, syncState]) {
  state.follow();
}

void import("./app/mount").then(({ mount }) => mount(document.getElementById("root")!));
