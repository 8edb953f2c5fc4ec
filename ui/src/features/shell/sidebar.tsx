import { Warehouse as WarehouseIcon } from "lucide-react";
import { Link, useLocation } from "react-router";
import { activeWarehouseName, useActiveWarehouse } from "@/lib/active-warehouse";
import { activeTarget, visibleGroups } from "@/lib/navigation";
import { useSession } from "@/lib/session";
import { cn } from "@/lib/utils";
import { COMPANY_LABEL } from "./company";

export function SidebarContent({ onNavigate }: { onNavigate?: () => void }) {
  const { user } = useSession();
  const { pathname } = useLocation();
  const activeWarehouse = useActiveWarehouse();
  const groups = visibleGroups(user?.permissions ?? []);
  const active = activeTarget(
    pathname,
    groups.flatMap((group) => group.entries.map((entry) => entry.to)),
  );
  const warehouseTitle = activeWarehouseName(activeWarehouse) ?? "Almacén";

  return (
    <div className="flex h-full flex-col bg-sidebar text-sidebar-foreground">
      <div className="flex items-center gap-2.5 px-4 py-4">
        <div className="flex size-9 shrink-0 items-center justify-center rounded-lg bg-primary text-primary-foreground">
          <WarehouseIcon className="size-5" />
        </div>
        <div className="min-w-0">
          <div className="truncate text-sm font-semibold">{COMPANY_LABEL}</div>
          <div className="text-xs text-muted-foreground">Tarvik · ERP</div>
        </div>
      </div>
      <nav className="flex-1 space-y-5 overflow-y-auto px-3 py-2">
        {groups.map((group) => {
          const title = group.title ?? warehouseTitle;
          return (
            <div key={group.title ?? "warehouse"} className="space-y-1">
              <div className="truncate px-2 text-xs font-medium text-muted-foreground">{title}</div>
              <ul className="space-y-0.5">
                {group.entries.map((entry) => {
                  const isActive = entry.to === active;
                  return (
                    <li key={entry.to}>
                      <Link
                        to={entry.to}
                        onClick={onNavigate}
                        aria-current={isActive ? "page" : undefined}
                        data-active={isActive}
                        className={cn(
                          "flex h-8 items-center gap-2 rounded-md px-2 text-sm transition-colors hover:bg-sidebar-accent hover:text-sidebar-accent-foreground",
                          isActive &&
                            "bg-sidebar-accent font-medium text-sidebar-accent-foreground",
                        )}
                      >
                        <entry.icon className="size-4 shrink-0" />
                        <span className="truncate">{entry.label}</span>
                      </Link>
                    </li>
                  );
                })}
              </ul>
            </div>
          );
        })}
      </nav>
      <div className="h-4" />
    </div>
  );
}
