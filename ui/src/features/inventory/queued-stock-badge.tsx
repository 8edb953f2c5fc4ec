import { Badge } from "@/components/badge";

// The part of a stock figure still in the queue ("+5 en cola"), as every stock screen shows it.
export function QueuedStockBadge({ text }: { text: string }) {
  return (
    <Badge
      variant="outline"
      className="border-transparent bg-warning-background text-warning-foreground"
    >
      {text}
    </Badge>
  );
}
