import type { ComponentProps } from "react";
import { cn } from "@/lib/utils";

export function Card({
  className,
  size = "default",
  ...props
}: ComponentProps<"div"> & { size?: "default" | "compact" }) {
  return (
    <div
      data-size={size}
      className={cn(
        "flex flex-col rounded-xl border bg-card text-card-foreground shadow-xs",
        size === "compact" ? "gap-2 py-3" : "gap-4 py-5",
        className,
      )}
      {...props}
    />
  );
}

export function CardHeader({ className, ...props }: ComponentProps<"div">) {
  return <div className={cn("flex flex-col gap-1.5 px-5", className)} {...props} />;
}

export function CardTitle({ className, ...props }: ComponentProps<"div">) {
  return <div className={cn("leading-none font-semibold", className)} {...props} />;
}

export function CardContent({ className, ...props }: ComponentProps<"div">) {
  return <div className={cn("px-5", className)} {...props} />;
}
