import { ChevronLeft, ChevronRight } from "lucide-react";
import { useLocation, useNavigate } from "react-router";
import { Button } from "@/components/button";
import { searchPart, withQueryKey } from "@/lib/query";

export function Pagination({
  page,
  lastPage,
  queryKey = "page",
}: {
  page: number;
  lastPage: number;
  queryKey?: string;
}) {
  const location = useLocation();
  const navigate = useNavigate();
  if (lastPage <= 1) return null;

  function goTo(target: number) {
    const query = new URLSearchParams(location.search);
    const next = withQueryKey(query, queryKey, target <= 1 ? null : String(target));
    void navigate({ pathname: location.pathname, search: searchPart(next) });
  }

  return (
    <div className="flex items-center justify-end gap-3 text-sm">
      <span className="text-muted-foreground">
        Página {page} de {lastPage}
      </span>
      <Button variant="outline" size="sm" disabled={page <= 1} onClick={() => goTo(page - 1)}>
        <ChevronLeft />
        Anterior
      </Button>
      <Button
        variant="outline"
        size="sm"
        disabled={page >= lastPage}
        onClick={() => goTo(page + 1)}
      >
        Siguiente
        <ChevronRight />
      </Button>
    </div>
  );
}
