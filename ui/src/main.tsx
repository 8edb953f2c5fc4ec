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

// Opening on the home ("/") with a stored sign-in, the home's reads and its chart's code go out
// while the screens' code loads. The path is compared as it stands: the route table would bring
// the router's code into this first script.
let homeChart: Promise<unknown> | null = null;
async function readHomeAheadOnceSignedIn() {
  const session = await sessionState.heard((state) => state.status !== "loading");
  if (!session.user) return;
  const [{ online }, warehouse] = await Promise.all([
    connectionState.heard(),
    activeWarehouseState.heard(),
  ]);
  homeChart = readHomeAhead(session.user.permissions, warehouse.id, online);
}
if (window.location.pathname === "/") void readHomeAheadOnceSignedIn();

// A chart whose code is on its way when the screens are ready is waited for (it is one of the
// program's own files): drawn before it is in, the home would show the chart's placeholder and
// React would hold it for its 300 ms before drawing the chart.
void import("./app/mount").then(async ({ mount }) => {
  await homeChart?.catch(() => undefined);
  mount(document.getElementById("root")!);
});
