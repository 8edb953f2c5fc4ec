import { useEffect, useState } from "react";
import { Label } from "@/components/label";
import { NativeSelect } from "@/components/native-select";
import type { TicketPaperWidth } from "@/lib/contract";
import { invoke } from "@/lib/transport";

// The width of the till's printer roll, kept by the core for the next tickets.
export function TicketPaperSelect() {
  const [width, setWidth] = useState<TicketPaperWidth | null>(null);
  useEffect(() => {
    let current = true;
    void invoke("settings.getTicketPaper").then((paper) => {
      if (current) setWidth(paper.width);
    });
    return () => {
      current = false;
    };
  }, []);
  async function choose(text: string) {
    const paper = await invoke("settings.setTicketPaper", {
      width: text === "58" ? 58 : 80,
    });
    setWidth(paper.width);
  }
  return (
    <div className="flex items-center gap-2">
      <Label htmlFor="ticket-paper" className="text-xs whitespace-nowrap">
        Papel del ticket
      </Label>
      <NativeSelect
        id="ticket-paper"
        className="h-8 w-28"
        value={width === null ? "" : String(width)}
        disabled={width === null}
        onChange={(event) => void choose(event.target.value)}
      >
        {width === null ? <option value="" /> : null}
        <option value="80">80 mm</option>
        <option value="58">58 mm</option>
      </NativeSelect>
    </div>
  );
}
