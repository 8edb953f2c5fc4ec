import { useEffect, useState } from "react";
import { LoadingPlaceholder } from "@/components/loading-placeholder";

// Stands in while a screen's chunk loads. The packaged files come from memory, so that usually
// takes a few milliseconds, but React keeps a fallback up for 300 ms once it is shown: the
// placeholder appears only after that, so that a fast load never flashes it.
export const FALLBACK_DELAY_MS = 400;

export function ScreenFallback() {
  const [visible, setVisible] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setVisible(true), FALLBACK_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  return visible ? <LoadingPlaceholder rows={6} /> : <div aria-busy="true" />;
}
