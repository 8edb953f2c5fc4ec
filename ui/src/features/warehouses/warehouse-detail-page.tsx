import { Link, useParams } from "react-router";
import { BackLink } from "@/components/back-link";
import { Badge } from "@/components/badge";
import { Button } from "@/components/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/card";
import { EmptyState } from "@/components/empty-state";
import { LabelValue } from "@/components/label-value";
import { LoadingPlaceholder } from "@/components/loading-placeholder";
import { PageHeader } from "@/components/page-header";
import { QueuedMark } from "@/components/queued-mark";
import { useIsQueued } from "@/lib/queued-records";
import { useWarehouse } from "./api/get-warehouse";

const LIST = "/warehouses";

export function WarehouseDetailPage() {
  const params = useParams();
  const id = Number(params.id);
  const read = useWarehouse(id);
  const queued = useIsQueued(`/warehouses/${id}`);
  if (read.isLoading) return <LoadingPlaceholder rows={5} />;
  const warehouse = read.data ?? null;

  if (!warehouse) {
    return (
      <div className="space-y-5">
        <BackLink to={LIST}>Almacenes</BackLink>
        <EmptyState
          title="Almacén no encontrado"
          subtext="No está en la caché local. Sincroniza para obtener datos."
        />
      </div>
    );
  }

  const state = warehouse.active ? "Activo" : "Inactivo";
  return (
    <div className="space-y-5">
      <BackLink to={LIST}>Almacenes</BackLink>
      <PageHeader
        title={warehouse.name}
        mark={queued ? <QueuedMark /> : null}
        description={state}
        actions={
          <Button asChild variant="outline">
            <Link to={`/warehouses/${warehouse.id}/edit`}>Editar</Link>
          </Button>
        }
      />
      <Card className="max-w-xl">
        <CardHeader className="flex-row items-center justify-between">
          <CardTitle>Información</CardTitle>
          <Badge variant={warehouse.active ? "default" : "outline"}>{state}</Badge>
        </CardHeader>
        <CardContent className="space-y-3">
          <LabelValue inline label="Nombre" value={warehouse.name} />
          <LabelValue inline label="Estado" value={state} />
        </CardContent>
      </Card>
    </div>
  );
}
