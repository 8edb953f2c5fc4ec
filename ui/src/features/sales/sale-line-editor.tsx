import { Trash2 } from "lucide-react";
import { memo } from "react";
import { useWatch, type UseFormReturn } from "react-hook-form";
import { Button } from "@/components/button";
import { DecimalInput } from "@/components/decimal-input";
import { Label } from "@/components/label";
import { NativeSelect } from "@/components/native-select";
import { SearchCombobox } from "@/components/search-combobox";
import { UnitPicker } from "@/components/unit-picker";
import type { PickerOption } from "@/lib/contract";
import { formatMoney } from "@/lib/format";
import { useProductSearch } from "@/lib/picker-search";
import { pickerEntryLabel } from "@/lib/unit-label";
import {
  lineProblem,
  saleLines,
  shortageFor,
  subtotal,
  unitName,
  unitPrice,
  type SaleLine,
  type StockShortage,
} from "./sale-lines";

export interface QuickSaleValues {
  // Left undefined until the seller chooses: the warehouse then follows the active one, which
  // may still be loading.
  warehouse: PickerOption | null | undefined;
  lines: SaleLine[];
}

export type QuickSaleForm = UseFormReturn<QuickSaleValues>;

// What a line asks of its sale, by the line's key: the same functions for every line and every
// render, so that a line is drawn again only when its own values change.
export interface LineActions {
  chooseProduct: (key: number, product: PickerOption | null) => void;
  // A code ended by Enter in the product search; answers whether it was dealt with.
  scanCode: (text: string) => Promise<boolean>;
  chooseUnit: (key: number, unitId: number) => void;
  unitsChanged: (key: number) => void;
  remove: (key: number) => void;
}

export const productFieldId = (key: number) => `sale-product-${key}`;

export const plainNumber = (value: number) => String(value);

// The form writes a changed field into the line in place: the line kept to compare with is a
// copy, which still holds what was drawn.
const drawnCopy = (line: SaleLine): SaleLine => ({ ...line });

export const SaleLineEditor = memo(function SaleLineEditor({
  form,
  index,
  online,
  checked,
  shortages,
  actions,
}: {
  form: QuickSaleForm;
  index: number;
  online: boolean;
  // A submit has been refused for the lines: each taking part shows what is wrong with it.
  checked: boolean;
  shortages: readonly StockShortage[];
  actions: LineActions;
}) {
  // Compared with the line drawn last, so that news of the whole list (a line added or removed)
  // draws again only the lines it changed.
  const line = useWatch({ control: form.control, name: `lines.${index}`, compute: drawnCopy });
  const searchProducts = useProductSearch({ withPrice: true });
  const price = unitPrice(line);
  const part = subtotal(line);
  const quantityId = `sale-qty-${line.key}`;
  const shortage = shortageFor(line, shortages);
  const problem = checked && saleLines([line]).length ? lineProblem(line) : null;
  const marked = shortage !== null || problem !== null;
  return (
    <div
      data-testid="sale-line"
      aria-invalid={marked || undefined}
      className={`space-y-2 rounded-md border p-3 ${marked ? "border-destructive" : ""}`}
    >
      <div className="grid items-end gap-3 sm:grid-cols-[minmax(0,1fr)_auto_8rem_auto]">
        <div className="space-y-1.5">
          <Label htmlFor={productFieldId(line.key)}>Producto</Label>
          <SearchCombobox
            id={productFieldId(line.key)}
            autoFocus={index === 0}
            value={line.product?.id ?? null}
            valueLabel={line.product?.label}
            placeholder="Producto"
            search={searchProducts}
            onChange={(product) => actions.chooseProduct(line.key, product)}
            onPicked={() => document.getElementById(quantityId)?.focus()}
            onEnterText={actions.scanCode}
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
              onChoose={(unitId) => actions.chooseUnit(line.key, unitId)}
              onUnitsChanged={() => actions.unitsChanged(line.key)}
            />
          ) : (
            <OfflineUnitSelect
              line={line}
              onUnit={(unitId) => actions.chooseUnit(line.key, unitId)}
            />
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
            onChange={(event) => form.setValue(`lines.${index}.quantity`, event.target.value)}
          />
        </div>
        <Button
          type="button"
          variant="ghost"
          size="icon"
          aria-label="Eliminar línea"
          onClick={() => actions.remove(line.key)}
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
});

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
