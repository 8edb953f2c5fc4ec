import { useState } from "react";
import { AddUnitPanel } from "@/components/add-unit-panel";
import { Label } from "@/components/label";
import { NativeSelect } from "@/components/native-select";
import type { UnitPickerEntry } from "@/lib/contract";
import { pickerEntryLabel } from "@/lib/unit-label";
import { cn } from "@/lib/utils";

// The unit a quantity is entered in, with a way to give the product another unit on the spot.
export function UnitPicker({
  id,
  productId,
  entries,
  value,
  onChoose,
  onUnitsChanged,
  compact = false,
}: {
  id: string;
  productId: number;
  entries: UnitPickerEntry[];
  value: number | null;
  onChoose: (unitId: number) => void;
  onUnitsChanged: () => void;
  compact?: boolean;
}) {
  const [adding, setAdding] = useState(false);

  function added(unitId: number) {
    setAdding(false);
    onUnitsChanged();
    onChoose(unitId);
  }

  return (
    <div className="space-y-1.5">
      <Label htmlFor={id} className={cn(compact && "text-xs")}>
        Unidad
      </Label>
      <NativeSelect
        id={id}
        value={value === null ? "" : String(value)}
        disabled={entries.length === 0}
        onChange={(event) => onChoose(Number(event.target.value))}
      >
        <option value="" disabled>
          Unidad base
        </option>
        {entries.map((entry) => (
          <option key={entry.unit_id} value={String(entry.unit_id)}>
            {pickerEntryLabel(entry)}
          </option>
        ))}
        {value !== null && !entries.some((entry) => entry.unit_id === value) ? (
          <option value={String(value)}>{`Unidad #${value}`}</option>
        ) : null}
      </NativeSelect>
      {adding ? (
        <AddUnitPanel
          productId={productId}
          entries={entries}
          onAdded={added}
          onCancel={() => setAdding(false)}
        />
      ) : (
        <button
          type="button"
          className="text-xs text-primary hover:underline"
          onClick={() => setAdding(true)}
        >
          Añadir otra unidad
        </button>
      )}
    </div>
  );
}
