import { Plus } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { Controller, useFieldArray, useWatch, type Control } from "react-hook-form";
import { useNavigate } from "react-router";
import { toast } from "sonner";
import { BackLink } from "@/components/back-link";
import { Button } from "@/components/button";
import { Card, CardContent } from "@/components/card";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/dialog";
import { Label } from "@/components/label";
import { PageHeader } from "@/components/page-header";
import { SearchCombobox } from "@/components/search-combobox";
import { SubmitButton } from "@/components/submit-button";
import { activeWarehouseName, useActiveWarehouse } from "@/lib/active-warehouse";
import { useOnline } from "@/lib/connection";
import type { PickerOption } from "@/lib/contract";
import { failureText, isApiError, SERVER_OR_RAISED } from "@/lib/failure";
import { fieldMessage, refuseField, useSaveForm } from "@/lib/form";
import { formatMoney } from "@/lib/format";
import { hasPermission } from "@/lib/permissions";
import { useWarehouseSearch } from "@/lib/picker-search";
import { useSession } from "@/lib/session";
import { loadLineFacts, productByCode } from "./api/line-facts";
import { saleRequest, useQuickSale, warehouseName } from "./api/quick-sale";
import {
  plainNumber,
  productFieldId,
  SaleLineEditor,
  type LineActions,
  type QuickSaleForm as SaleForm,
  type QuickSaleValues,
} from "./sale-line-editor";
import {
  baseUnitId,
  emptyLine,
  lineProblem,
  looksLikeCode,
  readShortages,
  saleLines,
  saleTotal,
  subtotal,
  withScannedProduct,
  type SaleLine,
  type StockShortage,
} from "./sale-lines";
import { saleOutcomeText } from "./sale-outcome";
import { quickSaleTicket, recordedCode } from "./ticket";
import { TicketPaperSelect } from "./ticket-paper";
import { printTicket } from "./ticket-print";

const ADD_LINE_KEY = "F2";
const RECORD_KEY = "F9";
// Long enough to reach "Imprimir ticket" after the sale.
const SALE_TOAST_MS = 10000;

interface SaleFailure {
  message: string;
  shortages: StockShortage[];
}

const NO_SHORTAGES: StockShortage[] = [];

export function QuickSalePage() {
  const { user } = useSession();
  if (!user || !hasPermission(user.permissions, "sales_orders.create")) {
    return <p className="text-sm text-muted-foreground">Sin acceso para crear ventas.</p>;
  }
  return (
    <QuickSaleForm
      fixedWarehouse={user.warehouse_id ?? null}
      seller={user.name}
      business={user.business ?? null}
    />
  );
}

function totalPhrase(lines: readonly SaleLine[]): string {
  const { total, complete } = saleTotal(lines);
  return `${complete ? "total " : "total parcial "}${formatMoney(total.toFixed(2))}`;
}

// The warehouse the seller chose, else the active one while the seller has not chosen.
function useSaleWarehouse(control: Control<QuickSaleValues>): PickerOption | null {
  const chosen = useWatch({ control, name: "warehouse" });
  const active = useActiveWarehouse();
  if (chosen !== undefined) return chosen;
  if (active.id === null) return null;
  return { id: active.id, label: activeWarehouseName(active) ?? `#${active.id}` };
}

// The lines' values change line by line (a line reads its own); `update` writes one of them back
// without touching the others, so only that line is drawn again.
function useLineWriter(form: SaleForm) {
  return useMemo(() => {
    const indexOf = (key: number) => form.getValues("lines").findIndex((line) => line.key === key);
    return {
      indexOf,
      update(key: number, change: (line: SaleLine) => SaleLine) {
        const index = indexOf(key);
        if (index < 0) return;
        const line = form.getValues(`lines.${index}`);
        const next = change(line);
        if (next !== line) form.setValue(`lines.${index}`, next);
      },
    };
  }, [form]);
}

function QuickSaleForm({
  fixedWarehouse,
  seller,
  business,
}: {
  fixedWarehouse: number | null;
  seller: string;
  business: string | null;
}) {
  const navigate = useNavigate();
  const online = useOnline();
  const searchWarehouses = useWarehouseSearch();
  const sale = useQuickSale();
  const nextKey = useRef(1);
  const confirmButton = useRef<HTMLButtonElement>(null);
  const form = useSaveForm<QuickSaleValues>({
    defaultValues: { warehouse: undefined, lines: [emptyLine(0)] },
  });
  const { fields, append, remove } = useFieldArray({ control: form.control, name: "lines" });
  const lineWriter = useLineWriter(form);
  const warehouse = useSaleWarehouse(form.control);
  const warehouseError = fieldMessage(form, "warehouse");
  const [checked, setChecked] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [failure, setFailure] = useState<SaleFailure | null>(null);
  const [focusLine, setFocusLine] = useState<number | null>(null);

  useEffect(() => {
    if (focusLine === null) return;
    document.getElementById(productFieldId(focusLine))?.focus();
    setFocusLine(null);
  }, [focusLine]);

  // Read at the time of a call, so that the actions stay the same functions from render to render.
  const latest = useRef({ online });
  latest.current = { online };

  const actions = useMemo<LineActions>(() => {
    function loadFacts(key: number, productId: number, keepUnit: boolean) {
      let first = true;
      return loadLineFacts(productId, latest.current.online, (facts, last) => {
        const keep = keepUnit || !first;
        first = false;
        lineWriter.update(key, (line) =>
          line.product?.id !== productId
            ? line
            : {
                ...line,
                ...facts,
                loaded: last,
                unit: keep && line.unit !== null ? line.unit : baseUnitId(facts.units),
              },
        );
      });
    }
    return {
      chooseProduct(key, product) {
        lineWriter.update(key, (line) => ({ ...emptyLine(key), product, quantity: line.quantity }));
        if (product) void loadFacts(key, product.id, false);
      },
      // A code ended by Enter in a product search: the product whose barcode or SKU it is joins
      // the sale from the local cache, whatever the connection.
      async scanCode(text) {
        const code = text.trim();
        let scanned;
        try {
          scanned = await productByCode(code);
        } catch (error) {
          toast.error(failureText(error, { shows: SERVER_OR_RAISED }));
          return true;
        }
        if (!scanned) {
          if (!looksLikeCode(code)) return false;
          toast.error(`No hay ningún producto con el código «${code}».`);
          return true;
        }
        const lines = [...form.getValues("lines")];
        const next = withScannedProduct(lines, scanned, () => nextKey.current++);
        next.forEach((line, index) => {
          if (index >= lines.length) append(line, { shouldFocus: false });
          else if (line !== lines[index]) form.setValue(`lines.${index}`, line);
        });
        return true;
      },
      chooseUnit(key, unitId) {
        lineWriter.update(key, (line) => ({ ...line, unit: unitId }));
      },
      unitsChanged(key) {
        const index = lineWriter.indexOf(key);
        const product = index < 0 ? null : form.getValues(`lines.${index}.product`);
        if (product) void loadFacts(key, product.id, true);
      },
      remove(key) {
        const index = lineWriter.indexOf(key);
        if (index >= 0) remove(index);
      },
    };
  }, [form, lineWriter, append, remove]);

  function addLine() {
    const key = nextKey.current++;
    append(emptyLine(key), { shouldFocus: false });
    setFocusLine(key);
  }

  // The cursor to a new line's product search; an empty last line is new enough.
  function toNewLine() {
    const last = form.getValues("lines").at(-1);
    if (last && last.product === null) setFocusLine(last.key);
    else addLine();
  }

  const currentRequest = () =>
    saleRequest(fixedWarehouse ?? warehouse?.id ?? null, form.getValues("lines"));

  const submit = form.handleSubmit(({ lines }) => {
    if (sale.isPending || confirming) return;
    form.clearErrors();
    const request = currentRequest();
    if (!request) return refuseField(form, "warehouse", "Selecciona el almacén.");
    if (request.items.length === 0) {
      toast.error("Añade al menos una línea con producto y cantidad.");
      return;
    }
    if (saleLines(lines).some((line) => lineProblem(line) !== null)) {
      setChecked(true);
      toast.error("Revisa las líneas marcadas.");
      return;
    }
    setConfirming(true);
  });

  async function confirm() {
    setConfirming(false);
    const request = currentRequest();
    if (!request) return;
    const lines = form.getValues("lines");
    setFailure(null);
    try {
      const when = new Date();
      const outcome = await sale.mutateAsync(request);
      const ticket = quickSaleTicket({
        lines,
        total: saleTotal(lines).total,
        business,
        warehouse: await warehouseName(request.warehouse_id, warehouse),
        seller,
        when,
        code: outcome.queued ? null : recordedCode(outcome.result),
      });
      const { queued, text } = saleOutcomeText(outcome);
      (queued ? toast.info : toast.success)(text, {
        duration: SALE_TOAST_MS,
        action: { label: "Imprimir ticket", onClick: () => void printTicket(ticket) },
      });
      void navigate("/erp/sales");
    } catch (error) {
      setFailure({
        message: failureText(error, { shows: SERVER_OR_RAISED }),
        shortages: isApiError(error) ? readShortages(error.stockShortages) : [],
      });
    }
  }

  // The counter's keys work wherever the cursor is on this screen.
  const keys = useRef({ toNewLine, submit });
  keys.current = { toNewLine, submit };
  useEffect(() => {
    function onKey(event: KeyboardEvent) {
      if (event.key === ADD_LINE_KEY) {
        event.preventDefault();
        keys.current.toNewLine();
      } else if (event.key === RECORD_KEY) {
        event.preventDefault();
        void keys.current.submit();
      }
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <div className="space-y-5">
      <BackLink to="/erp/sales">Ventas</BackLink>
      <PageHeader
        title="Generar venta"
        description="Registra una venta y descuenta el stock en un paso (todo o nada)."
      />
      <Card className="max-w-3xl">
        <CardContent>
          <form className="space-y-5" onSubmit={(event) => void submit(event)} noValidate>
            {fixedWarehouse === null ? (
              <div className="space-y-1.5">
                <Label htmlFor="sale-warehouse">Almacén</Label>
                <Controller
                  control={form.control}
                  name="warehouse"
                  render={({ field }) => (
                    <SearchCombobox
                      id="sale-warehouse"
                      ref={field.ref}
                      value={warehouse?.id ?? null}
                      valueLabel={warehouse?.label}
                      placeholder="Selecciona el almacén"
                      search={searchWarehouses}
                      onChange={field.onChange}
                      invalid={warehouseError !== undefined}
                    />
                  )}
                />
                {warehouseError ? (
                  <p role="alert" className="text-sm text-destructive">
                    {warehouseError}
                  </p>
                ) : null}
              </div>
            ) : null}
            <section className="space-y-3" aria-label="Líneas">
              <h2 className="text-sm font-medium">Líneas</h2>
              {fields.map((field, index) => (
                <SaleLineEditor
                  key={field.id}
                  form={form}
                  index={index}
                  online={online}
                  checked={checked}
                  shortages={failure?.shortages ?? NO_SHORTAGES}
                  actions={actions}
                />
              ))}
              <Button
                type="button"
                variant="outline"
                aria-keyshortcuts={ADD_LINE_KEY}
                onClick={toNewLine}
              >
                <Plus />
                Añadir línea
                <KeyCap>{ADD_LINE_KEY}</KeyCap>
              </Button>
            </section>
            <SaleTotal control={form.control} />
            {failure ? (
              <div
                role="alert"
                className="rounded-md border border-destructive/50 bg-destructive/10 p-3 text-sm text-destructive"
              >
                <p>{failure.message}</p>
                {failure.shortages.map((s) => (
                  <p key={s.product_id}>
                    {`• ${s.nombre}: pediste ${plainNumber(s.solicitado)} y hay ${plainNumber(s.disponible)}`}
                  </p>
                ))}
              </div>
            ) : null}
            <div className="flex flex-wrap items-center justify-between gap-3">
              <SubmitButton
                pending={sale.isPending}
                pendingText="Procesando…"
                aria-keyshortcuts={RECORD_KEY}
              >
                Crear venta
                <KeyCap>{RECORD_KEY}</KeyCap>
              </SubmitButton>
              <TicketPaperSelect />
            </div>
          </form>
        </CardContent>
      </Card>
      <Dialog open={confirming} onOpenChange={setConfirming}>
        <DialogContent
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            confirmButton.current?.focus();
          }}
          onKeyDown={(event) => {
            // Enter confirms wherever the cursor is, except on a button, which Enter presses.
            if (event.key !== "Enter" || event.target instanceof HTMLButtonElement) return;
            event.preventDefault();
            void confirm();
          }}
        >
          <DialogHeader>
            <DialogTitle>¿Registrar la venta?</DialogTitle>
            <DialogDescription>
              {`Se registrará la venta (${totalPhrase(form.getValues("lines"))}) y se descontará el stock en un paso. Esta acción no se puede deshacer desde la app.`}
            </DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button type="button" variant="outline" onClick={() => setConfirming(false)}>
              Cancelar
              <KeyCap>Esc</KeyCap>
            </Button>
            <Button ref={confirmButton} type="button" onClick={() => void confirm()}>
              Registrar venta
              <KeyCap>Enter</KeyCap>
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </div>
  );
}

// "Total a pagar", drawn again on its own as the lines change.
function SaleTotal({ control }: { control: Control<QuickSaleValues> }) {
  const lines = useWatch({ control, name: "lines" });
  if (!lines.some((line) => subtotal(line) !== null)) return null;
  const { total, complete } = saleTotal(lines);
  return (
    <div className="rounded-md border bg-muted/40 p-3">
      <p className="text-sm text-muted-foreground">Total a pagar</p>
      <p className="text-xl font-semibold" data-testid="sale-total">
        {formatMoney(total.toFixed(2))}
        {complete ? null : (
          <span className="ml-2 text-xs font-normal text-muted-foreground">(parcial)</span>
        )}
      </p>
    </div>
  );
}

// A key shown on its button, as the till's keyboard has it.
function KeyCap({ children }: { children: string }) {
  return (
    <kbd
      aria-hidden
      className="ml-1 rounded border bg-muted px-1 font-mono text-[0.7rem] text-muted-foreground"
    >
      {children}
    </kbd>
  );
}
