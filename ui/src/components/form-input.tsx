import type { ComponentProps, ReactNode } from "react";
import type { FieldValues, Path, RegisterOptions, UseFormReturn } from "react-hook-form";
import { DecimalInput } from "@/components/decimal-input";
import { FormField } from "@/components/form-field";
import { Input } from "@/components/input";
import { fieldMessage } from "@/lib/form";

type InputProps = Omit<
  ComponentProps<typeof DecimalInput>,
  "form" | "id" | "name" | "value" | "onChange" | "onBlur" | "ref" | "aria-invalid"
>;

// A text field bound to its form: its label above, its message under it, and the input marked
// invalid while it has one. `decimal` gives the field that takes a decimal comma.
export function FormInput<F extends FieldValues, N extends Path<F>>({
  form,
  name,
  id,
  label,
  help,
  decimal = false,
  type,
  rules,
  ...input
}: {
  form: UseFormReturn<F>;
  name: N;
  id: string;
  label: ReactNode;
  help?: ReactNode;
  decimal?: boolean;
  type?: "text" | "email" | "password";
  rules?: RegisterOptions<F, N>;
} & InputProps) {
  const message = fieldMessage(form, name);
  const bound = {
    id,
    "aria-invalid": message ? true : undefined,
    ...input,
    ...form.register(name, rules),
  };
  return (
    <FormField id={id} label={label} help={help} message={message}>
      {decimal ? <DecimalInput {...bound} /> : <Input type={type} {...bound} />}
    </FormField>
  );
}
