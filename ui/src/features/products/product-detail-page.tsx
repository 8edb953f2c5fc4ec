import { WifiOff } from "lucide-react";
import { Link, useParams } from "react-router";
import { BackLink } from "@/components/back-link";
import { Button } from "@/components/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/card";
import { EmptyState } from "@/components/empty-state";
import { LabelValue } from "@/components/label-value";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { PageHeader } from "@/components/page-header";
import { QueuedMark } from "@/components/queued-mark";
import { StatusBadge } from "@/components/status-badge";
import type { Product, ProductUnit, Unit } from "@/lib/contract";
import { formatMoney } from "@/lib/format";
import { useIsQueued } from "@/lib/queued-records";
import { useCompanyUnits } from "./api/fetch-company-units";
import { useProductUnits } from "./api/fetch-product";
import { useProduct } from "./api/get-product";
import { ProductUnitsEditor } from "./product-units-editor";

const LIST = "/products";

export function ProductDetailPage() {
  const params = useParams();
  const id = Number(params.id);
  const product = useProduct(id);
  const companyUnits = useCompanyUnits();
  if (product.isLoading || companyUnits.isLoading) return <LoadingPlaceholder rows={6} />;
  if (!product.data) {
    return (
      <div className="space-y-5">
        <BackLink to={LIST}>Productos</BackLink>
        <EmptyState
          title="Producto no encontrado"
          subtext="No está en la caché local. Sincroniza e inténtalo de nuevo."
        />
      </div>
    );
  }
  return <ProductDetail product={product.data} companyUnits={companyUnits.units} />;
}

function baseUnitName(units: ProductUnit[]): string {
  const base = units.find((entry) => entry.is_base);
  if (!base) return "—";
  return base.unit?.name ?? "";
}

function ProductDetail({ product, companyUnits }: { product: Product; companyUnits: Unit[] }) {
  const productUnits = useProductUnits(product.id, true);
  const queued = useIsQueued(`/products/${product.id}`);
  const units = productUnits.offline ? [] : productUnits.units;
  const assigned = new Set(units.map((entry) => entry.unit_id));
  const available = companyUnits.filter((unit) => !assigned.has(unit.id));

  return (
    <div className="space-y-5">
      <BackLink to={LIST}>Productos</BackLink>
      <PageHeader
        title={product.name}
        mark={queued ? <QueuedMark /> : null}
        description={`SKU ${product.sku}`}
        actions={
          <Button asChild variant="outline">
            <Link to={`/products/${product.id}/edit`}>Editar</Link>
          </Button>
        }
      />
      <div className="grid gap-5 lg:grid-cols-2">
        <Card>
          <CardHeader>
            <CardTitle>Información</CardTitle>
          </CardHeader>
          <CardContent className="space-y-3">
            <LabelValue inline label="SKU" value={product.sku} />
            <LabelValue inline label="Código de barras" value={product.barcode ?? "—"} />
            <LabelValue inline label="Unidad base" value={baseUnitName(units)} />
            <LabelValue
              inline
              label="Precio de venta"
              value={product.sale_price === null ? "—" : formatMoney(product.sale_price)}
            />
            {product.bulk_price === null ? null : (
              <LabelValue
                inline
                label="Precio por cantidad"
                value={formatMoney(product.bulk_price)}
              />
            )}
            <LabelValue inline label="Estado" value={<StatusBadge value={product.active} />} />
          </CardContent>
        </Card>
        {productUnits.offline ? (
          <EmptyState
            icon={WifiOff}
            title="Sin conexión"
            subtext="Conéctate para ver y editar las unidades del producto."
          />
        ) : (
          <Card>
            <CardHeader>
              <CardTitle>Unidades</CardTitle>
            </CardHeader>
            <CardContent>
              <ProductUnitsEditor productId={product.id} units={units} available={available} />
            </CardContent>
          </Card>
        )}
      </div>
    </div>
  );
}
