import { lazyComponent, useLoadedAfterFirstFrame } from "@/lib/lazy-component";
import type { TooltipProps } from "./tooltip-popup";

const TooltipPopup = lazyComponent(() => import("./tooltip-popup"), "TooltipPopup");

// The control alone until the tooltips' code is in, which the first frame does without: nobody
// points at anything before it is drawn.
export function Tooltip(props: TooltipProps) {
  const loaded = useLoadedAfterFirstFrame(TooltipPopup);
  return loaded ? <TooltipPopup {...props} /> : props.children;
}
