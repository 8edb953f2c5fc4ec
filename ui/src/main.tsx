import { readHomeAhead } from "@/features/home/home-reads";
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

// Opening on the home ("/") with a stored sign-in, the home's reads go out while the screens' code
// loads. The path is compared as it stands: the route table would bring the router's code into
// this first script.
async function readHomeAheadOnceSignedIn() {
  const session = await sessionState.heard((state) => state.status !== "loading");
  if (!session.user) return;
  const [{ online }, warehouse] = await Promise.all([
    connectionState.heard(),
    activeWarehouseState.heard(),
  ]);
  readHomeAhead(session.user.permissions, warehouse.id, online);
}
if (window.location.pathname === "/") void readHomeAheadOnceSignedIn();

void import("./app/mount").then(({ mount }) => mount(document.getElementById("root")!));
