import { Controller, type FieldValues, type Path, type UseFormReturn } from "react-hook-form";
import { FormField } from "@/components/form-field";
import { SearchCombobox } from "@/components/search-combobox";
import type { PickerOption } from "@/lib/contract";
import { fieldMessage } from "@/lib/form";

// A search combobox bound to one field of a form: the field's label and message around it, the
// chosen option (or none) as the field's value.
export function OptionField<F extends FieldValues>({
  form,
  name,
  id,
  label,
  placeholder,
  search,
  valueLabel,
  onChosen,
}: {
  form: UseFormReturn<F>;
  name: Path<F>;
  id: string;
  label: string;
  placeholder: string;
  search: (text: string) => Promise<PickerOption[]>;
  // The text shown for the chosen option; its own label when not given.
  valueLabel?: (value: PickerOption | null) => string | undefined;
  // Called after the field took a new choice.
  onChosen?: () => void;
}) {
  const message = fieldMessage(form, name);
  return (
    <FormField id={id} label={label} message={message}>
      <Controller
        control={form.control}
        name={name}
        render={({ field }) => {
          const value = field.value as PickerOption | null;
          return (
            <SearchCombobox
              id={id}
              ref={field.ref}
              value={value?.id ?? null}
              valueLabel={valueLabel ? valueLabel(value) : value?.label}
              placeholder={placeholder}
              search={search}
              onChange={(option) => {
                field.onChange(option);
                onChosen?.();
              }}
              invalid={Boolean(message)}
            />
          );
        }}
      />
    </FormField>
  );
}
