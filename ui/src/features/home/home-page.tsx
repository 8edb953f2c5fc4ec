import { WarehouseChooser } from "@/components/warehouse-chooser";
import { useActiveWarehouse } from "@/lib/active-warehouse";
import { hasAnyPermission, roleLabel } from "@/lib/permissions";
import { useSession } from "@/lib/session";

const CHOOSER_PERMISSIONS = [
  "inventory.view",
  "receiving.view",
  "outbound.view",
  "returns.view",
  "stock-count.view",
  "warehouses.view",
];

export function HomePage() {
  const { user } = useSession();
  const activeWarehouse = useActiveWarehouse();
  const showChooser =
    user !== null &&
    hasAnyPermission(user.permissions, CHOOSER_PERMISSIONS) &&
    activeWarehouse.id === null &&
    activeWarehouse.warehouses.length > 1;

  return (
    <div className="space-y-8">
      <div className="space-y-1">
        <h1 className="text-2xl font-semibold tracking-tight">Hola, {user?.name}</h1>
        <p className="text-sm text-muted-foreground">{roleLabel(user?.roles ?? [])}</p>
      </div>
      {showChooser ? (
        <WarehouseChooser warehouses={activeWarehouse.warehouses} onChoose={activeWarehouse.set} />
      ) : null}
    </div>
  );
}
