import { useState } from "react";
import { useOnline } from "@/lib/connection";
import { useServerRead } from "@/lib/data";

// The company's units as the server lists them, up to 200. A screen opened offline has none,
// even when an earlier visit read them: offline, the product form only knows the units it found
// at opening, and a screen opened without a connection found none.
export function useCompanyUnits() {
  const online = useOnline();
  const [openedOnline] = useState(online);
  const read = useServerRead("units.fetch", openedOnline ? { perPage: 200 } : null);
  return { ...read, units: openedOnline ? (read.data?.rows ?? []) : [] };
}
