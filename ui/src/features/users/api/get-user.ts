import { useQuery } from "@tanstack/react-query";
import { useOnline } from "@/lib/connection";
import { invoke } from "@/lib/transport";
import type { CompanyUser } from "@/lib/contract";
import { LOCAL, useLocalRecord } from "@/lib/data";

// Online the server's record, else — offline or when the server read fails — the cached one.
export async function readUser(id: number, online: boolean): Promise<CompanyUser | null> {
  if (online) {
    try {
      return await invoke("users.fetch", { id });
    } catch {
      // The cached row stands in, without a message.
    }
  }
  return invoke("users.get", { id });
}

export function useUserDetail(id: number) {
  const online = useOnline();
  const valid = Number.isInteger(id);
  return useQuery({
    queryKey: [LOCAL, "users.detail", id, online],
    queryFn: () => readUser(id, online),
    enabled: valid,
  });
}

// The form edits what the cache holds.
export function useCachedUser(id: number | null) {
  const valid = id !== null && Number.isInteger(id);
  return useLocalRecord("users.get", { id: valid ? id : 0 }, valid);
}
