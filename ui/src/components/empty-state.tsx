import { InboxIcon, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";

export function EmptyState({
  icon: Icon = InboxIcon,
  title,
  subtext,
  action,
}: {
  icon?: LucideIcon;
  title: ReactNode;
  subtext?: ReactNode;
  action?: ReactNode;
}) {
  return (
    <div className="flex flex-col items-center justify-center gap-3 rounded-lg border border-dashed px-6 py-12 text-center">
      <div className="flex size-11 items-center justify-center rounded-full bg-muted">
        <Icon className="size-5 text-muted-foreground" />
      </div>
      <p className="font-medium">{title}</p>
      {subtext ? <p className="max-w-md text-sm text-muted-foreground">{subtext}</p> : null}
      {action ? <div className="mt-1">{action}</div> : null}
    </div>
  );
}
