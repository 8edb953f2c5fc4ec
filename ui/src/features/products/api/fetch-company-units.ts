import { useServerRead } from "@/lib/data";

// The company's units as the server lists them, up to 200; offline or on a failure, none.
export function useCompanyUnits() {
  const read = useServerRead("units.fetch", { perPage: 200 });
  return { ...read, units: read.data?.rows ?? [] };
}
