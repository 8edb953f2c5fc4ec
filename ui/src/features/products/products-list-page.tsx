import { Badge } from "@/components/badge";
import type { Column } from "@/components/data-table";
import { LocalListScreen, useListQuery } from "@/components/local-list-screen";
import { StatusBadge } from "@/components/status-badge";
import type { Product } from "@/lib/contract";
import { useProductsPage } from "./api/list-products";
import { flagLabels, hazardLabel } from "./product-display";

const COLUMNS: Column<Product>[] = [
  {
    key: "sku",
    header: "SKU",
    cell: (product) => <span className="font-medium">{product.sku}</span>,
  },
  { key: "name", header: "Nombre" },
  {
    key: "hazard_class",
    header: "Peligro",
    cell: (product) =>
      product.hazard_class === "ninguno" ? (
        <span className="text-muted-foreground">—</span>
      ) : (
        <Badge variant="outline">{hazardLabel(product.hazard_class)}</Badge>
      ),
  },
  {
    key: "flags",
    header: "Marcas",
    cell: (product) => (
      <span className="flex flex-wrap gap-1">
        {flagLabels(product).map((label) => (
          <Badge key={label} variant="outline" className="text-[11px]">
            {label}
          </Badge>
        ))}
      </span>
    ),
  },
  { key: "active", header: "Estado", cell: (product) => <StatusBadge value={product.active} /> },
];

export function ProductsListPage() {
  const { q, page } = useListQuery();
  return (
    <LocalListScreen
      title="Productos"
      description="Catálogo de productos de tu empresa."
      create={{ to: "/products/new", label: "Nuevo producto" }}
      searchPlaceholder="Buscar por nombre o SKU…"
      columns={COLUMNS}
      read={useProductsPage(q, page)}
      rowKey={(product) => product.id}
      queuedPath={(product) => `/products/${product.id}`}
      rowLink={(product) => `/products/${product.id}`}
      empty="No hay productos en caché local. Sincroniza para obtener datos."
      placeholderRows={8}
      page={page}
    />
  );
}
