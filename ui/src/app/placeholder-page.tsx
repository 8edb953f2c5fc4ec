import { Construction } from "lucide-react";
import { EmptyState } from "@/components/empty-state";
import { PageHeader } from "@/components/page-header";

// Stands in for screens that are not built yet, so their routes already resolve.
export function PlaceholderPage({ title }: { title: string }) {
  return (
    <div className="space-y-6">
      <PageHeader title={title} />
      <EmptyState icon={Construction} title="Esta pantalla estará disponible pronto." />
    </div>
  );
}
