import type { ReactNode } from "react";
import { Navigate, Outlet } from "react-router";
import { useSession } from "@/lib/session";

export function PublicGuard() {
  const { status } = useSession();
  if (status === "authenticated") return <Navigate to="/" replace />;
  return <Outlet />;
}

export function ProtectedGuard({ shell }: { shell: (screen: ReactNode) => ReactNode }) {
  const { status } = useSession();
  if (status === "loading") {
    return (
      <div className="flex h-full items-center justify-center text-muted-foreground">Cargando…</div>
    );
  }
  if (status === "unauthenticated") return <Navigate to="/login" replace />;
  return shell(<Outlet />);
}
