import { Suspense, type ReactNode } from "react";
import { Navigate, Outlet, useLocation } from "react-router";
import { useSession } from "@/lib/session";
import { ScreenFallback } from "./screen-fallback";
import { useScreenHold } from "./screen-hold";

function HeldOutlet() {
  useScreenHold(useLocation().key);
  return <Outlet />;
}

// One boundary per group, above the routes: a navigation to a screen whose chunk is still loading,
// or whose reads asked ahead are (for a moment), keeps the current screen until the new one can be
// drawn, instead of blanking it.
function Screen() {
  return (
    <Suspense fallback={<ScreenFallback />}>
      <HeldOutlet />
    </Suspense>
  );
}

export function PublicGuard() {
  const { status } = useSession();
  if (status === "authenticated") return <Navigate to="/" replace />;
  return <Screen />;
}

function Loading() {
  return (
    <div className="flex h-full items-center justify-center text-muted-foreground">Cargando…</div>
  );
}

export function ProtectedGuard({ shell }: { shell: (screen: ReactNode) => ReactNode }) {
  const { status } = useSession();
  if (status === "loading") return <Loading />;
  if (status === "unauthenticated") return <Navigate to="/login" replace />;
  // The shell's code is usually in before the session is restored; when it is not, the wait
  // reads as the session's.
  return <Suspense fallback={<Loading />}>{shell(<Screen />)}</Suspense>;
}
