import type { LucideIcon } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { invoke } from "@/lib/transport";
import type { AppInfo } from "@/lib/contract";

function useAppInfo(): AppInfo | null {
  const [info, setInfo] = useState<AppInfo | null>(null);
  useEffect(() => {
    invoke("app.info").then(setInfo, () => undefined);
  }, []);
  return info;
}

export function AuthLayout({
  icon: Icon,
  title,
  subtitle,
  children,
}: {
  icon: LucideIcon;
  title: string;
  subtitle: string;
  children: ReactNode;
}) {
  const info = useAppInfo();
  return (
    <div className="flex min-h-full items-center justify-center bg-muted/40 px-4 py-10">
      <div className="w-full max-w-sm space-y-6">
        <div className="flex flex-col items-center gap-3 text-center">
          <div className="flex size-12 items-center justify-center rounded-xl bg-primary text-primary-foreground shadow-sm">
            <Icon className="size-6" />
          </div>
          <div className="space-y-1">
            <h1 className="text-2xl font-semibold tracking-tight">{title}</h1>
            <p className="text-sm text-muted-foreground">{subtitle}</p>
          </div>
        </div>
        <div className="rounded-md border bg-background px-3 py-2 text-xs text-muted-foreground">
          Servidor: <span className="font-mono break-all text-foreground">{info?.apiUrl}</span>
        </div>
        <div className="rounded-xl border bg-card p-6 shadow-sm">{children}</div>
        {info ? (
          <p className="text-center text-xs text-muted-foreground">
            {info.name} {info.version}
          </p>
        ) : null}
      </div>
    </div>
  );
}
