import type { CSSProperties } from "react";
import { Toaster as Sonner } from "sonner";

// One area for the whole window: bottom right, 4 s, three at once, Alt+T to reach it.
export function Toaster({ theme }: { theme: "light" | "dark" }) {
  return (
    <Sonner
      theme={theme}
      position="bottom-right"
      duration={4000}
      visibleToasts={3}
      hotkey={["altKey", "KeyT"]}
      containerAriaLabel="Notifications"
      style={
        {
          "--normal-bg": "var(--popover)",
          "--normal-text": "var(--popover-foreground)",
          "--normal-border": "var(--border)",
        } as CSSProperties
      }
    />
  );
}
