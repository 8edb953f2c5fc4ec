import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { invoke } from "@/lib/transport";
import { PENDING_CODE_TEXT, ticketPageSize, type Ticket } from "./ticket";

const PRINT_ID = "ticket-print";

// The ticket as it goes on paper: plain black text in one narrow column.
export function TicketView({ ticket }: { ticket: Ticket }) {
  return (
    <div className="ticket">
      {ticket.business ? <p className="ticket-business">{ticket.business}</p> : null}
      <p>{`Almacén: ${ticket.warehouse}`}</p>
      <p>{ticket.when}</p>
      <p>{`Vendedor: ${ticket.seller}`}</p>
      <hr />
      {ticket.lines.map((line, index) => (
        <div key={index} className="ticket-line">
          <p>{line.product}</p>
          <p className="ticket-figures">{line.figures}</p>
        </div>
      ))}
      <hr />
      <p className="ticket-total">{`Total: ${ticket.total}`}</p>
      <p>{ticket.code ? `Venta ${ticket.code}` : PENDING_CODE_TEXT}</p>
    </div>
  );
}

function printStyle(widthMm: number, heightMm: number) {
  return `
@media screen { #${PRINT_ID} { display: none; } }
@media print {
  body > *:not(#${PRINT_ID}) { display: none !important; }
  #${PRINT_ID} { display: block; color: #000; background: #fff; }
}
@page { size: ${widthMm}mm ${heightMm}mm; margin: 0; }
#${PRINT_ID} .ticket { width: ${widthMm}mm; box-sizing: border-box; padding: 3mm;
  font: ${widthMm >= 80 ? 10 : 8}pt/1.3 monospace; }
#${PRINT_ID} p { margin: 0; overflow-wrap: anywhere; }
#${PRINT_ID} hr { border: 0; border-top: 1px dashed #000; margin: 2mm 0; }
#${PRINT_ID} .ticket-business, #${PRINT_ID} .ticket-total { font-weight: bold; }
#${PRINT_ID} .ticket-line { margin-bottom: 1mm; }
#${PRINT_ID} .ticket-figures { text-align: right; }
`;
}

interface WebKitHandlers {
  webkit?: { messageHandlers?: { ticketPaper?: { postMessage: (m: unknown) => void } } };
}

// Whatever the previous print left behind.
function removePrinted() {
  document.getElementById(PRINT_ID)?.remove();
  document.getElementById(`${PRINT_ID}-style`)?.remove();
}

// Prints the ticket on paper of the chosen width: through the browser's print dialog, or in
// the window through the GTK one, to which the window is told the paper's size first. What was
// put in the page for printing goes once the print is over.
export async function printTicket(ticket: Ticket) {
  // A setting that cannot be read leaves the common roll.
  const { width } = await invoke("settings.getTicketPaper").catch(() => ({ width: 80 as const }));
  const { widthMm, heightMm } = ticketPageSize(width, ticket.lines.length);
  removePrinted();
  const style = document.createElement("style");
  style.id = `${PRINT_ID}-style`;
  style.textContent = printStyle(widthMm, heightMm);
  document.head.appendChild(style);
  const host = document.createElement("div");
  host.id = PRINT_ID;
  document.body.appendChild(host);
  const root = createRoot(host);
  flushSync(() => root.render(<TicketView ticket={ticket} />));
  window.addEventListener(
    "afterprint",
    () => {
      root.unmount();
      removePrinted();
    },
    { once: true },
  );
  (window as WebKitHandlers).webkit?.messageHandlers?.ticketPaper?.postMessage({
    widthMm,
    heightMm,
  });
  window.print();
}
