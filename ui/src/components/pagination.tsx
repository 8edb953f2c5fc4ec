import { ChevronLeft, ChevronRight } from "lucide-react";
import { useEffect } from "react";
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
  const pastTheEnd = page > lastPage;

  function goTo(target: number, replace = false) {
    const query = new URLSearchParams(location.search);
    const next = withQueryKey(query, queryKey, target <= 1 ? null : String(target));
    void navigate({ pathname: location.pathname, search: searchPart(next) }, { replace });
  }

  // An address past the last page (an old link, rows gone since) opens the last page instead of
  // an empty list that reads as if there were nothing at all.
  useEffect(() => {
    if (pastTheEnd) goTo(lastPage, true);
    // goTo is rebuilt on every render; only a new page or last page asks for a move.
  }, [pastTheEnd, lastPage]);

  if (lastPage <= 1) return null;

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
