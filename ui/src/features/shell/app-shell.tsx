import { PanelLeft } from "lucide-react";
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { Button } from "@/components/button";
import { Separator } from "@/components/separator";
import { useActiveWarehouse } from "@/lib/active-warehouse";
import { lazyComponent, useAfterFirstPaint, useLoadedAfterFirstFrame } from "@/lib/lazy-component";
import { useMediaQuery } from "@/lib/use-media-query";
import { cn } from "@/lib/utils";
import { Breadcrumb } from "./breadcrumb";
import { DeferredMenu } from "./deferred-menu";
import { AccountFace, ThemeFace, WarehouseFace } from "./menu-faces";
import { OfflineBanner } from "./offline-banner";
import { SidebarContent } from "./sidebar";
import { SyncBadge } from "./sync-badge";

// The menus and the narrow window's drawer come after the first frame, with their own code.
const ThemeMenu = lazyComponent(() => import("./theme-menu"), "ThemeMenu");
const AccountMenu = lazyComponent(() => import("./account-menu"), "AccountMenu");
const WarehouseSwitcher = lazyComponent(() => import("./warehouse-switcher"), "WarehouseSwitcher");
const MobileSidebar = lazyComponent(() => import("./mobile-sidebar"), "MobileSidebar");

// The wide sidebar's state outlives a sign-out within one run of the program.
let wideSidebarOpen = true;

function useSidebarState() {
  const wide = useMediaQuery("(min-width: 768px)");
  const [open, setOpenState] = useState(wideSidebarOpen);
  const [drawerOpen, setDrawerOpen] = useState(false);

  const setOpen = useCallback((next: boolean) => {
    wideSidebarOpen = next;
    setOpenState(next);
  }, []);

  const toggle = useCallback(() => {
    if (wide) setOpen(!wideSidebarOpen);
    else setDrawerOpen((current) => !current);
  }, [wide, setOpen]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "b") {
        event.preventDefault();
        toggle();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggle]);

  return { wide, open, drawerOpen, setDrawerOpen, toggle };
}

export function AppShell({ children }: { children: ReactNode }) {
  const sidebar = useSidebarState();
  // The sidebar's links come just after the first frame, which shows the opening screen sooner
  // with the sidebar's colour where they go.
  const links = useAfterFirstPaint() ? <SidebarContent /> : <div className="h-full bg-sidebar" />;
  const { warehouses } = useActiveWarehouse();
  const drawerLoaded = useLoadedAfterFirstFrame(MobileSidebar);

  return (
    <div className="flex h-full w-full">
      <aside
        data-state={sidebar.open ? "expanded" : "collapsed"}
        aria-hidden={!sidebar.open || undefined}
        className={cn(
          "hidden shrink-0 overflow-hidden border-r border-sidebar-border transition-[width] duration-200 ease-linear md:block",
          sidebar.open ? "w-64" : "w-0 border-r-0",
        )}
      >
        <div className="h-full w-64">{sidebar.open ? links : null}</div>
      </aside>
      {!sidebar.wide && drawerLoaded ? (
        <MobileSidebar open={sidebar.drawerOpen} onOpenChange={sidebar.setDrawerOpen} />
      ) : null}
      <div className="flex min-w-0 flex-1 flex-col">
        <header className="flex h-14 shrink-0 items-center gap-2 border-b px-3">
          <Button
            variant="ghost"
            size="icon-sm"
            aria-label="Toggle Sidebar"
            onClick={sidebar.toggle}
          >
            <PanelLeft />
          </Button>
          <Separator orientation="vertical" className="mr-1 !h-5" />
          {warehouses.length > 0 ? (
            <>
              <DeferredMenu menu={WarehouseSwitcher} face={WarehouseFace} />
              <Separator orientation="vertical" className="mx-1 hidden !h-5 md:block" />
            </>
          ) : null}
          <div className="hidden min-w-0 md:block">
            <Breadcrumb />
          </div>
          <div className="ml-auto flex items-center gap-1">
            <DeferredMenu menu={ThemeMenu} face={ThemeFace} />
            <DeferredMenu menu={AccountMenu} face={AccountFace} />
          </div>
        </header>
        <OfflineBanner />
        <div className="flex h-9 shrink-0 items-center justify-end px-4">
          <SyncBadge />
        </div>
        {/* A list screen fills the height and scrolls its table alone; other screens scroll here. */}
        <main className="min-h-0 flex-1 overflow-y-auto px-4 pb-8 has-[[data-list-screen]]:overflow-hidden has-[[data-list-screen]]:pb-4 md:px-8">
          <div className="mx-auto w-full max-w-6xl has-[[data-list-screen]]:h-full">{children}</div>
        </main>
      </div>
    </div>
  );
}
