import { useState, type ComponentType, type KeyboardEvent } from "react";
import { useLoadedAfterFirstFrame, type Loadable } from "@/lib/lazy-component";

export interface MenuProps {
  // Pressed before the menu's code was in: it opens as soon as it is drawn.
  defaultOpen?: boolean;
}

// The keys with which a menu's trigger opens it.
const OPENING_KEYS = new Set(["Enter", " ", "ArrowDown"]);

// A header menu: its face alone in the first frame, the menu (with the menu, tooltip and dialog
// code the first frame does without) once its chunk is in. A press on the face meanwhile is not
// lost: the menu opens when it comes.
export function DeferredMenu({
  menu: Menu,
  face: Face,
}: {
  menu: ComponentType<MenuProps> & Loadable;
  face: ComponentType<{
    onPointerDown: () => void;
    onClick: () => void;
    onKeyDown: (event: KeyboardEvent) => void;
  }>;
}) {
  const loaded = useLoadedAfterFirstFrame(Menu);
  const [pressed, setPressed] = useState(false);
  if (loaded) return <Menu defaultOpen={pressed} />;
  const press = () => setPressed(true);
  return (
    <Face
      onPointerDown={press}
      onClick={press}
      onKeyDown={(event) => OPENING_KEYS.has(event.key) && press()}
    />
  );
}
