import { LIST_PAGE_SIZE } from "@/components/local-list-screen";
import { useLocalList } from "@/lib/data";

export function useWarehousesPage(q: string, page: number) {
  return useLocalList("warehouses.list", { q: q || undefined, page, perPage: LIST_PAGE_SIZE });
}
