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

// The first screen's code goes out as soon as the core says who is signed in, and loads while
// the screens' common code does: signed out, the sign-in screen's; signed in, the shell's and,
// opening on the home ("/"), the home's with its reads and its chart's code. The path is compared
// as it stands: the route table would bring the router's code into this first script.
async function loadFirstScreenAhead(): Promise<unknown> {
  const session = await sessionState.heard((state) => state.status !== "loading");
  if (!session.user) return import("./features/session/login-page");
  const shell = import("./features/shell/app-shell");
  if (window.location.pathname !== "/") return shell;
  const [{ online }, warehouse] = await Promise.all([
    connectionState.heard(),
    activeWarehouseState.heard(),
  ]);
  // The reads' code is not part of this script, which then asks the core for its state sooner.
  const { readHomeAhead } = await import("./features/home/home-reads");
  return Promise.all([
    shell,
    import("./features/home/home-page"),
    readHomeAhead(session.user.permissions, warehouse.id, online),
  ]);
}
const firstScreen = loadFirstScreenAhead();

// The first screen's code is waited for (it is the program's own, and near), until the router's
// own handles on it are in too: drawn before, the screen would show its placeholder, which React
// holds for 300 ms. While the core is still restoring the session, the screens are drawn at once
// and the guard says so.
void import("./app/mount").then(async ({ mount, loadOpening }) => {
  if (sessionState.current().status !== "loading") {
    await Promise.all([firstScreen, loadOpening()]).catch(() => undefined);
  }
  mount(document.getElementById("root")!);
});
