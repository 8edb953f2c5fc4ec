import { useEffect, useState } from "react";
import { LoadingPlaceholder } from "@/components/loading-placeholder";

// Stands in while a screen's chunk loads. The packaged files come from memory, so that usually
// takes a few milliseconds: the placeholder appears only when it takes long enough to be seen,
// so that a fast load never flashes it.
export const FALLBACK_DELAY_MS = 250;

export function ScreenFallback() {
  const [visible, setVisible] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setVisible(true), FALLBACK_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  return visible ? <LoadingPlaceholder rows={6} /> : <div aria-busy="true" />;
}
