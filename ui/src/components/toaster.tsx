import { CircleCheck, Info, Loader2, OctagonX, TriangleAlert } from "lucide-react";
import { useEffect, type CSSProperties } from "react";
import { Toaster as Sonner, toast } from "sonner";

const ICONS = {
  success: <CircleCheck className="size-4 text-success" />,
  info: <Info className="size-4 text-primary" />,
  warning: <TriangleAlert className="size-4 text-warning" />,
  error: <OctagonX className="size-4 text-destructive" />,
  loading: <Loader2 className="size-4 animate-spin" />,
};

// A toast raised before this area was drawn (its code comes a moment after the program opens) is
// raised again once the area listens, so that it is shown all the same.
function useEarlierToasts() {
  useEffect(() => {
    for (const earlier of toast.getToasts()) {
      if (!("dismiss" in earlier)) toast(earlier.title, earlier);
    }
  }, []);
}

// One area for the whole window: bottom right, 4 s, three at once, Alt+T to reach it.
export function Toaster({ theme }: { theme: "light" | "dark" }) {
  useEarlierToasts();
  return (
    <Sonner
      theme={theme}
      position="bottom-right"
      duration={4000}
      visibleToasts={3}
      hotkey={["altKey", "KeyT"]}
      containerAriaLabel="Notifications"
      icons={ICONS}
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
