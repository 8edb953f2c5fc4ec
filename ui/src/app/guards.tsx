import { Suspense, type ReactNode } from "react";
import { Navigate, Outlet } from "react-router";
import { useSession } from "@/lib/session";
import { ScreenFallback } from "./screen-fallback";

// One boundary per group, above the routes: a navigation to a screen whose chunk is still loading
// keeps the current screen until the new one can be drawn, instead of blanking it.
function Screen() {
  return (
    <Suspense fallback={<ScreenFallback />}>
      <Outlet />
    </Suspense>
  );
}

export function PublicGuard() {
  const { status } = useSession();
  if (status === "authenticated") return <Navigate to="/" replace />;
  return <Screen />;
}

export function ProtectedGuard({ shell }: { shell: (screen: ReactNode) => ReactNode }) {
  const { status } = useSession();
  if (status === "loading") {
    return (
      <div className="flex h-full items-center justify-center text-muted-foreground">Cargando…</div>
    );
  }
  if (status === "unauthenticated") return <Navigate to="/login" replace />;
  return shell(<Screen />);
}
