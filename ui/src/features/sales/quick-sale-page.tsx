import { Plus, Trash2 } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useNavigate } from "react-router";
import { toast } from "sonner";
import { BackLink } from "@/components/back-link";
import { Button } from "@/components/button";
import { Card, CardContent } from "@/components/card";
import { DecimalInput } from "@/components/decimal-input";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/dialog";
import { Label } from "@/components/label";
import { NativeSelect } from "@/components/native-select";
import { PageHeader } from "@/components/page-header";
import { SearchCombobox } from "@/components/search-combobox";
import { SubmitButton } from "@/components/submit-button";
import { UnitPicker } from "@/components/unit-picker";
import { activeWarehouseName, useActiveWarehouse } from "@/lib/active-warehouse";
import { useOnline } from "@/lib/connection";
import { invoke } from "@/lib/transport";
import type { PickerOption, UnitPickerEntry } from "@/lib/contract";
import { failureText, isApiError, SERVER_OR_RAISED } from "@/lib/failure";
import { formatMoney } from "@/lib/format";
import { useOutboxMutation } from "@/lib/outbox-mutation";
import { priceText, useProductSearch, useWarehouseSearch } from "@/lib/picker-search";
import { hasPermission } from "@/lib/permissions";
import { useSession } from "@/lib/session";
import { pickerEntryLabel } from "@/lib/unit-label";
import { saleOutcomeText } from "./sale-outcome";
import { quickSaleTicket, recordedCode } from "./ticket";
import { TicketPaperSelect } from "./ticket-paper";
import { printTicket } from "./ticket-print";
import {
  baseUnitId,
  emptyLine,
  lineProblem,
  pickerEntries,
  readShortages,
  saleItem,
  saleLines,
  saleTotal,
  shortageFor,
  subtotal,
  unitName,
  looksLikeCode,
  unitPrice,
  withScannedProduct,
  type SaleItem,
  type SaleLine,
  type StockShortage,
} from "./sale-lines";

const ADD_LINE_KEY = "F2";
const RECORD_KEY = "F9";
// Long enough to reach "Imprimir ticket" after the sale.
const SALE_TOAST_MS = 10000;

interface SaleRequest {
  warehouse_id: number;
  items: SaleItem[];
}

interface SaleFailure {
  message: string;
  shortages: StockShortage[];
}

interface LineFacts {
  salePrice: number | null;
  bulkPrice: number | null;
  units: UnitPickerEntry[];
}

// Online the server's product is read, so a unit just added carries its real factor at once;
// offline the local cache is all there is, and there the picker cannot add units.
async function readLineFacts(productId: number, online: boolean): Promise<LineFacts> {
  if (online) {
    try {
      const product = await invoke("products.fetch", { id: productId });
      return {
        salePrice: product.sale_price,
        bulkPrice: product.bulk_price,
        units: pickerEntries(product.units),
      };
    } catch {
      // An unreachable server leaves the cached figures, read below.
    }
  }
  const [product, units] = await Promise.all([
    invoke("products.get", { id: productId }),
    invoke("products.units", { productId }),
  ]);
  return { salePrice: product?.sale_price ?? null, bulkPrice: product?.bulk_price ?? null, units };
}

const plainNumber = (value: number) => String(value);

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

async function warehouseName(id: number, chosen: PickerOption | null): Promise<string> {
  if (chosen?.id === id) return chosen.label;
  const cached = await invoke("warehouses.get", { id }).catch(() => null);
  return cached?.name ?? `#${id}`;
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
  const active = useActiveWarehouse();
  const searchWarehouses = useWarehouseSearch();
  const nextKey = useRef(1);
  const confirmButton = useRef<HTMLButtonElement>(null);
  const [lines, setLines] = useState<SaleLine[]>([emptyLine(0)]);
  // Until the seller chooses, the warehouse follows the active one, which may still be loading.
  const [chosenWarehouse, setWarehouse] = useState<PickerOption | null | undefined>(undefined);
  const warehouse =
    chosenWarehouse !== undefined
      ? chosenWarehouse
      : active.id === null
        ? null
        : { id: active.id, label: activeWarehouseName(active) ?? `#${active.id}` };
  const [warehouseError, setWarehouseError] = useState<string | null>(null);
  const [showProblems, setShowProblems] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [failure, setFailure] = useState<SaleFailure | null>(null);
  const [focusLine, setFocusLine] = useState<number | null>(null);
  const sale = useOutboxMutation(async (request: SaleRequest) => ({
    type: "sales.quick_sale",
    payload: { ...request },
  }));

  useEffect(() => {
    if (focusLine === null) return;
    document.getElementById(`sale-product-${focusLine}`)?.focus();
    setFocusLine(null);
  }, [focusLine]);

  function updateLine(key: number, change: (line: SaleLine) => SaleLine) {
    setLines((current) => current.map((line) => (line.key === key ? change(line) : line)));
  }

  async function loadFacts(key: number, productId: number, keepUnit: boolean) {
    const facts = await readLineFacts(productId, online);
    updateLine(key, (line) =>
      line.product?.id !== productId
        ? line
        : {
            ...line,
            ...facts,
            loaded: true,
            unit: keepUnit && line.unit !== null ? line.unit : baseUnitId(facts.units),
          },
    );
  }

  function chooseProduct(key: number, product: PickerOption | null) {
    updateLine(key, (line) => ({ ...emptyLine(key), product, quantity: line.quantity }));
    if (product) void loadFacts(key, product.id, false);
  }

  function addLine() {
    const key = nextKey.current++;
    setLines((current) => [...current, emptyLine(key)]);
    setFocusLine(key);
  }

  // The cursor to a new line's product search; an empty last line is new enough.
  function toNewLine() {
    const last = lines.at(-1);
    if (last && last.product === null) setFocusLine(last.key);
    else addLine();
  }

  // A code ended by Enter in a product search: the product whose barcode or SKU it is joins the
  // sale from the local cache, whatever the connection. Answers whether the code was dealt with.
  async function scanCode(text: string): Promise<boolean> {
    const code = text.trim();
    let found;
    try {
      found = await invoke("products.byCode", { code });
    } catch (error) {
      toast.error(failureText(error, { shows: SERVER_OR_RAISED }));
      return true;
    }
    if (!found) {
      if (!looksLikeCode(code)) return false;
      toast.error(`No hay ningún producto con el código «${code}».`);
      return true;
    }
    const scanned = {
      product: {
        id: found.product.id,
        label: found.product.name,
        sublabel: priceText(found.product.sale_price),
      },
      salePrice: found.product.sale_price,
      bulkPrice: found.product.bulk_price,
      units: found.units,
    };
    setLines((current) => withScannedProduct(current, scanned, () => nextKey.current++));
    return true;
  }

  function saleRequest(): SaleRequest | null {
    const warehouseId = fixedWarehouse ?? warehouse?.id ?? null;
    if (warehouseId === null) return null;
    return { warehouse_id: warehouseId, items: saleLines(lines).map(saleItem) };
  }

  function submit(event?: FormEvent) {
    event?.preventDefault();
    if (sale.isPending || confirming) return;
    setWarehouseError(null);
    const request = saleRequest();
    if (!request) {
      setWarehouseError("Selecciona el almacén.");
      return;
    }
    if (request.items.length === 0) {
      toast.error("Añade al menos una línea con producto y cantidad.");
      return;
    }
    if (saleLines(lines).some((line) => lineProblem(line) !== null)) {
      setShowProblems(true);
      toast.error("Revisa las líneas marcadas.");
      return;
    }
    setConfirming(true);
  }

  async function confirm() {
    setConfirming(false);
    const request = saleRequest();
    if (!request) return;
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
        keys.current.submit();
      }
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const { total, complete } = saleTotal(lines);
  const anySubtotal = lines.some((line) => subtotal(line) !== null);
  const totalPhrase = `${complete ? "total " : "total parcial "}${formatMoney(total.toFixed(2))}`;

  return (
    <div className="space-y-5">
      <BackLink to="/erp/sales">Ventas</BackLink>
      <PageHeader
        title="Generar venta"
        description="Registra una venta y descuenta el stock en un paso (todo o nada)."
      />
      <Card className="max-w-3xl">
        <CardContent>
          <form className="space-y-5" onSubmit={submit} noValidate>
            {fixedWarehouse === null ? (
              <div className="space-y-1.5">
                <Label htmlFor="sale-warehouse">Almacén</Label>
                <SearchCombobox
                  id="sale-warehouse"
                  value={warehouse?.id ?? null}
                  valueLabel={warehouse?.label}
                  placeholder="Selecciona el almacén"
                  search={searchWarehouses}
                  onChange={setWarehouse}
                  invalid={warehouseError !== null}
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
              {lines.map((line, index) => (
                <LineEditor
                  key={line.key}
                  line={line}
                  first={index === 0}
                  online={online}
                  shortage={shortageFor(line, failure?.shortages ?? [])}
                  problem={showProblems && saleLines([line]).length ? lineProblem(line) : null}
                  onProduct={(product) => chooseProduct(line.key, product)}
                  onCode={scanCode}
                  onQuantity={(quantity) => updateLine(line.key, (l) => ({ ...l, quantity }))}
                  onUnit={(unit) => updateLine(line.key, (l) => ({ ...l, unit }))}
                  onUnitsChanged={() =>
                    line.product && void loadFacts(line.key, line.product.id, true)
                  }
                  onRemove={() =>
                    setLines((current) => current.filter((other) => other.key !== line.key))
                  }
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
            {anySubtotal ? (
              <div className="rounded-md border bg-muted/40 p-3">
                <p className="text-sm text-muted-foreground">Total a pagar</p>
                <p className="text-xl font-semibold" data-testid="sale-total">
                  {formatMoney(total.toFixed(2))}
                  {complete ? null : (
                    <span className="ml-2 text-xs font-normal text-muted-foreground">
                      (parcial)
                    </span>
                  )}
                </p>
              </div>
            ) : null}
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
              {`Se registrará la venta (${totalPhrase}) y se descontará el stock en un paso. Esta acción no se puede deshacer desde la app.`}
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

function LineEditor({
  line,
  first,
  online,
  shortage,
  problem,
  onProduct,
  onCode,
  onQuantity,
  onUnit,
  onUnitsChanged,
  onRemove,
}: {
  line: SaleLine;
  first: boolean;
  online: boolean;
  shortage: StockShortage | null;
  problem: string | null;
  onProduct: (product: PickerOption | null) => void;
  onCode: (text: string) => Promise<boolean>;
  onQuantity: (text: string) => void;
  onUnit: (unitId: number) => void;
  onUnitsChanged: () => void;
  onRemove: () => void;
}) {
  const searchProducts = useProductSearch({ withPrice: true });
  const price = unitPrice(line);
  const part = subtotal(line);
  const quantityId = `sale-qty-${line.key}`;
  const marked = shortage !== null || problem !== null;
  return (
    <div
      data-testid="sale-line"
      aria-invalid={marked || undefined}
      className={`space-y-2 rounded-md border p-3 ${marked ? "border-destructive" : ""}`}
    >
      <div className="grid items-end gap-3 sm:grid-cols-[1fr_auto_8rem_auto]">
        <div className="space-y-1.5">
          <Label htmlFor={`sale-product-${line.key}`}>Producto</Label>
          <SearchCombobox
            id={`sale-product-${line.key}`}
            autoFocus={first}
            value={line.product?.id ?? null}
            valueLabel={line.product?.label}
            placeholder="Producto"
            search={searchProducts}
            onChange={onProduct}
            onPicked={() => document.getElementById(quantityId)?.focus()}
            onEnterText={onCode}
          />
        </div>
        {line.product ? (
          online ? (
            <UnitPicker
              compact
              id={`sale-unit-${line.key}`}
              productId={line.product.id}
              entries={line.units}
              value={line.unit}
              onChoose={onUnit}
              onUnitsChanged={onUnitsChanged}
            />
          ) : (
            <OfflineUnitSelect line={line} onUnit={onUnit} />
          )
        ) : (
          <div />
        )}
        <div className="space-y-1.5">
          <Label htmlFor={quantityId}>Cantidad</Label>
          <DecimalInput
            id={quantityId}
            value={line.quantity}
            aria-invalid={marked || undefined}
            onChange={(event) => onQuantity(event.target.value)}
          />
        </div>
        <Button
          type="button"
          variant="ghost"
          size="icon"
          aria-label="Eliminar línea"
          onClick={onRemove}
        >
          <Trash2 />
        </Button>
      </div>
      {price !== null ? (
        <p className="text-xs text-muted-foreground">
          {`Precio: ${formatMoney(price)} por ${unitName(line)}`}
          {part !== null ? (
            <span className="ml-2">{`· Subtotal: ${formatMoney(part)}`}</span>
          ) : null}
        </p>
      ) : null}
      {problem ? <p className="text-sm text-destructive">{problem}</p> : null}
      {shortage ? (
        <p className="text-sm text-destructive">
          {`Stock insuficiente: pediste ${plainNumber(shortage.solicitado)} y hay ${plainNumber(shortage.disponible)}.`}
        </p>
      ) : null}
    </div>
  );
}

// Offline a product cannot get a new unit: the sale may only use the units already known.
function OfflineUnitSelect({ line, onUnit }: { line: SaleLine; onUnit: (unitId: number) => void }) {
  return (
    <div className="space-y-1.5">
      <Label htmlFor={`sale-unit-${line.key}`} className="text-xs">
        Unidad
      </Label>
      <NativeSelect
        id={`sale-unit-${line.key}`}
        value={line.unit === null ? "" : String(line.unit)}
        disabled={line.units.length === 0}
        onChange={(event) => onUnit(Number(event.target.value))}
      >
        <option value="" disabled>
          Unidad base
        </option>
        {line.units.map((unit) => (
          <option key={unit.unit_id} value={String(unit.unit_id)}>
            {pickerEntryLabel(unit)}
          </option>
        ))}
      </NativeSelect>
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
