import { Check, ChevronsUpDown } from "lucide-react";
import { forwardRef, useState } from "react";
import { Button } from "@/components/button";
import { Input } from "@/components/input";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/popover";
import { cn } from "@/lib/utils";

export interface Option {
  value: string;
  label: string;
  secondary?: string;
}

// Options whose label and secondary label hold the search text, any case.
export function matchingOptions(options: readonly Option[], search: string): Option[] {
  const text = search.trim().toLowerCase();
  if (!text) return [...options];
  return options.filter((option) =>
    `${option.label} ${option.secondary ?? ""}`.toLowerCase().includes(text),
  );
}

// A drop-down of a few options; above six it gets a search field.
export const OptionPicker = forwardRef<
  HTMLButtonElement,
  {
    id?: string;
    options: Option[];
    value: string;
    onChange: (value: string) => void;
    placeholder?: string;
    searchPlaceholder?: string;
    disabled?: boolean;
    invalid?: boolean;
  }
>(function OptionPicker(
  {
    id,
    options,
    value,
    onChange,
    placeholder = "Selecciona…",
    searchPlaceholder = "Buscar…",
    disabled,
    invalid,
  },
  ref,
) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const chosen = options.find((option) => option.value === value);
  const searchable = options.length > 6;
  const shown = matchingOptions(options, search);

  function openChange(next: boolean) {
    setOpen(next);
    if (!next) setSearch("");
  }

  return (
    <Popover open={open} onOpenChange={openChange}>
      <PopoverTrigger asChild>
        <Button
          ref={ref}
          id={id}
          variant="outline"
          role="combobox"
          aria-expanded={open}
          aria-invalid={invalid || undefined}
          disabled={disabled}
          className="w-full justify-between font-normal"
        >
          <span className={cn("truncate", !chosen && "text-muted-foreground")}>
            {chosen?.label ?? placeholder}
          </span>
          <ChevronsUpDown className="opacity-50" />
        </Button>
      </PopoverTrigger>
      <PopoverContent className="w-(--radix-popover-trigger-width) p-2">
        {searchable ? (
          <Input
            autoFocus
            value={search}
            placeholder={searchPlaceholder}
            onChange={(event) => setSearch(event.target.value)}
          />
        ) : null}
        <div role="listbox" className={cn("max-h-64 overflow-y-auto", searchable && "mt-2")}>
          {shown.length === 0 ? (
            <div className="px-2 py-3 text-sm text-muted-foreground">Sin resultados.</div>
          ) : (
            shown.map((option) => (
              <button
                type="button"
                role="option"
                aria-selected={option.value === value}
                key={option.value}
                onClick={() => {
                  onChange(option.value);
                  openChange(false);
                }}
                className="flex w-full items-start gap-2 rounded-sm px-2 py-1.5 text-left text-sm hover:bg-accent"
              >
                <Check
                  className={cn(
                    "mt-0.5 size-4 shrink-0",
                    option.value === value ? "opacity-100" : "opacity-0",
                  )}
                />
                <span className="min-w-0">
                  <span className="block truncate">{option.label}</span>
                  {option.secondary ? (
                    <span className="block text-xs text-muted-foreground">{option.secondary}</span>
                  ) : null}
                </span>
              </button>
            ))
          )}
        </div>
      </PopoverContent>
    </Popover>
  );
});
