import { Check, ChevronsUpDown, Loader2, Plus, X } from "lucide-react";
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
  type Ref,
} from "react";
import { Button } from "@/components/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
} from "@/components/dialog";
import { Input } from "@/components/input";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/popover";
import type { PickerOption } from "@/lib/contract";
import { useSearch } from "@/lib/data";
import type { Search } from "@/lib/picker-search";
import { cn } from "@/lib/utils";

export interface QuickCreate {
  entryText: string;
  dialogTitle: string;
  // Renders the form; it reports the created option, or cancels.
  form: (props: {
    initialName: string;
    onCreated: (option: PickerOption) => void;
    onCancel: () => void;
  }) => ReactNode;
}

const NO_OPTIONS: PickerOption[] = [];

// Puts `option` first, replacing an option with the same id.
export function withOptionFirst(options: PickerOption[], option: PickerOption): PickerOption[] {
  return [option, ...options.filter((o) => o.id !== option.id)];
}

export function SearchCombobox({
  value,
  valueLabel,
  placeholder = "Selecciona…",
  search,
  onChange,
  disabled = false,
  invalid = false,
  quickCreate,
  id,
  ref,
  autoFocus,
  onPicked,
  onEnterText,
}: {
  value: number | null;
  valueLabel?: string;
  placeholder?: string;
  search: Search;
  onChange: (option: PickerOption | null) => void;
  disabled?: boolean;
  invalid?: boolean;
  quickCreate?: QuickCreate;
  id?: string;
  // Lets a form put the cursor back here when it refuses the choice.
  ref?: Ref<HTMLButtonElement>;
  autoFocus?: boolean;
  // Called once the list has closed after a choice, to move the cursor on instead of back here.
  onPicked?: () => void;
  // Enter on a typed text goes here first (a scanner types a code and Enter): when it answers
  // true it has dealt with the text, the search closes empty and the cursor stays on the field.
  onEnterText?: (text: string) => Promise<boolean>;
}) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [creating, setCreating] = useState(false);
  const [highlight, setHighlight] = useState(0);
  // An option made here goes first in the list, whether or not the search finds it yet.
  const [created, setCreated] = useState<PickerOption | null>(null);
  const picked = useRef(false);
  const opening = useRef(false);
  const trigger = useRef<HTMLButtonElement | null>(null);
  const triggerRef = useCallback(
    (element: HTMLButtonElement | null) => {
      trigger.current = element;
      if (typeof ref === "function") ref(element);
      else if (ref) ref.current = element;
    },
    [ref],
  );
  // Enter typed before the search field appeared (a scanner is that fast): taken once it has.
  const [enterPending, setEnterPending] = useState(false);

  const { answer, searching } = useSearch(text, search, { enabled: open });
  const found = answer ?? NO_OPTIONS;
  const options = created ? withOptionFirst(found, created) : found;
  useEffect(() => setHighlight(0), [found]);

  const chosen = options.find((option) => option.id === value);
  const shownLabel = value === null ? undefined : (chosen?.label ?? valueLabel);

  function choose(option: PickerOption) {
    picked.current = true;
    onChange(option);
    setOpen(false);
  }

  // The counter works from the keyboard: arrows move through the options, Enter takes one.
  function listKey(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setHighlight((at) => Math.min(Math.max(at + step, 0), Math.max(options.length - 1, 0)));
    } else if (event.key === "Enter" && !event.ctrlKey) {
      event.preventDefault();
      enter();
    }
  }

  function enter() {
    const option = searching ? undefined : options[highlight];
    if (!onEnterText || !text.trim()) {
      if (option) choose(option);
      return;
    }
    void onEnterText(text).then((handled) => {
      if (handled) {
        // A scanner's next code may follow at once: the cursor is back on the field before the
        // search closes, so none of its keys lands on the page while the list goes away.
        trigger.current?.focus();
        setText("");
        setOpen(false);
      } else if (option) {
        choose(option);
      }
    });
  }

  const enterNow = useRef(enter);
  enterNow.current = enter;
  useEffect(() => {
    if (!open || !enterPending) return;
    setEnterPending(false);
    enterNow.current();
  }, [open, enterPending]);

  // Typing on the closed field opens the search with what was typed.
  function triggerKey(event: KeyboardEvent<HTMLButtonElement>) {
    if (event.key === "Enter" && opening.current) {
      event.preventDefault();
      setEnterPending(true);
      return;
    }
    if (event.key.length !== 1 || event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.key === " ") return;
    event.preventDefault();
    // Keys typed before the search field has appeared still belong to the search.
    const typed = event.key;
    setText((current) => (opening.current ? current + typed : typed));
    opening.current = true;
    setOpen(true);
  }

  function createdHere(option: PickerOption) {
    setCreated(option);
    onChange(option);
    setCreating(false);
    setText("");
  }

  return (
    <>
      <Popover open={open} onOpenChange={setOpen}>
        <div className="relative w-full">
          <PopoverTrigger asChild>
            <Button
              ref={triggerRef}
              id={id}
              variant="outline"
              role="combobox"
              aria-expanded={open}
              aria-invalid={invalid || undefined}
              disabled={disabled}
              autoFocus={autoFocus}
              onKeyDown={triggerKey}
              className="w-full justify-between font-normal"
            >
              <span
                title={shownLabel}
                className={cn("min-w-0 truncate", !shownLabel && "text-muted-foreground")}
              >
                {shownLabel ?? placeholder}
              </span>
              <ChevronsUpDown className="opacity-50" />
            </Button>
          </PopoverTrigger>
          {value !== null && !disabled ? (
            <button
              type="button"
              aria-label="Limpiar"
              className="absolute top-1/2 right-8 -translate-y-1/2 rounded-sm p-0.5 text-muted-foreground hover:text-foreground"
              onClick={(event) => {
                event.stopPropagation();
                onChange(null);
              }}
            >
              <X className="size-3.5" />
            </button>
          ) : null}
        </div>
        <PopoverContent
          className="w-(--radix-popover-trigger-width) p-2"
          onOpenAutoFocus={() => {
            opening.current = false;
          }}
          onCloseAutoFocus={(event) => {
            if (picked.current && onPicked) {
              event.preventDefault();
              onPicked();
            }
            picked.current = false;
          }}
        >
          <Input
            autoFocus
            aria-label={placeholder}
            onKeyDown={listKey}
            onFocus={(event) => {
              const end = event.currentTarget.value.length;
              event.currentTarget.setSelectionRange(end, end);
            }}
            value={text}
            placeholder={placeholder}
            onChange={(event) => setText(event.target.value)}
          />
          <div role="listbox" className="mt-2 max-h-64 overflow-y-auto">
            {searching ? (
              <div className="flex items-center gap-2 px-2 py-3 text-sm text-muted-foreground">
                <Loader2 className="size-4 animate-spin" />
                Buscando…
              </div>
            ) : options.length === 0 ? (
              <div className="px-2 py-3 text-sm text-muted-foreground">Sin resultados.</div>
            ) : (
              options.map((option, index) => (
                <button
                  type="button"
                  role="option"
                  aria-selected={option.id === value}
                  key={option.id}
                  onClick={() => choose(option)}
                  className={cn(
                    "flex w-full items-center gap-2 rounded-sm px-2 py-1.5 text-left text-sm hover:bg-accent",
                    index === highlight && "bg-accent",
                  )}
                >
                  <Check
                    className={cn("size-4", option.id === value ? "opacity-100" : "opacity-0")}
                  />
                  <span className="truncate">{option.label}</span>
                  {option.sublabel ? (
                    <span className="ml-auto text-xs text-muted-foreground">{option.sublabel}</span>
                  ) : null}
                </button>
              ))
            )}
            {quickCreate && !searching ? (
              <button
                type="button"
                onClick={() => {
                  setOpen(false);
                  setCreating(true);
                }}
                className="mt-1 flex w-full items-center gap-2 border-t px-2 pt-2 pb-1.5 text-left text-sm text-primary"
              >
                <Plus className="size-4" />
                {quickCreate.entryText}
                {text.trim() ? ` «${text.trim()}»` : null}
              </button>
            ) : null}
          </div>
        </PopoverContent>
      </Popover>
      {quickCreate ? (
        <Dialog open={creating} onOpenChange={setCreating}>
          <DialogContent>
            <DialogHeader>
              <DialogTitle>{quickCreate.dialogTitle}</DialogTitle>
              <DialogDescription>
                Se creará y quedará seleccionado para continuar.
              </DialogDescription>
            </DialogHeader>
            {creating
              ? quickCreate.form({
                  initialName: text.trim(),
                  onCreated: createdHere,
                  onCancel: () => setCreating(false),
                })
              : null}
          </DialogContent>
        </Dialog>
      ) : null}
    </>
  );
}
