import type { LucideIcon } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { invoke } from "@/lib/core";

function useServerUrl(): string {
  const [url, setUrl] = useState("");
  useEffect(() => {
    invoke("app.info").then(
      (info) => setUrl(info.apiUrl ?? ""),
      () => undefined,
    );
  }, []);
  return url;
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
  const serverUrl = useServerUrl();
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
          Servidor: <span className="font-mono break-all text-foreground">{serverUrl}</span>
        </div>
        <div className="rounded-xl border bg-card p-6 shadow-sm">{children}</div>
      </div>
    </div>
  );
}
