import type { CompanyUser } from "@/lib/contract";
import { read, useLocalFirst, useRecordToEdit } from "@/lib/data";
import { useQueuedEndpoints } from "@/lib/queued-records";

export interface UserDetail {
  user: CompanyUser | null;
  isLoading: boolean;
  // A change of the user waits in the queue: the cached record, which carries it, is shown.
  queued: boolean;
}

// The cached user at once, then the server's record while online, unless a change of the user
// waits in the queue: the server does not have it yet.
export function useUserDetail(id: number): UserDetail {
  const valid = Number.isInteger(id);
  const queued = useQueuedEndpoints().has(`/users/${id}`);
  const detail = useLocalFirst(
    valid ? read("users.get", { id }) : null,
    valid ? read("users.fetch", { id }) : null,
    (cached, fetched) => (queued ? cached : (fetched ?? cached)),
  );
  return { user: detail.data ?? null, isLoading: valid && detail.isPending, queued };
}

// The form edits what the cache holds.
export function useCachedUser(id: number | null) {
  const valid = id !== null && Number.isInteger(id);
  return useRecordToEdit("users.get", { id: valid ? id : 0 }, valid);
}
