import type { ComponentProps, ReactNode } from "react";
import type { FieldValues, Path, RegisterOptions, UseFormReturn } from "react-hook-form";
import { DecimalInput } from "@/components/decimal-input";
import { FormField } from "@/components/form-field";
import { Input } from "@/components/input";
import { fieldProblem } from "@/lib/field-rules";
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
    ...form.register(name, withOwnChecks(rules, { ...input, type })),
  };
  return (
    <FormField id={id} label={label} help={help} message={message}>
      {decimal ? <DecimalInput {...bound} /> : <Input type={type} {...bound} />}
    </FormField>
  );
}

// The field's required, e-mail and length checks run before its own rule, in Spanish.
function withOwnChecks<F extends FieldValues, N extends Path<F>>(
  rules: RegisterOptions<F, N> | undefined,
  input: { required?: boolean; minLength?: number; type?: string },
): RegisterOptions<F, N> {
  const own = (value: unknown) =>
    fieldProblem(typeof value === "string" ? value : "", {
      required: input.required,
      minLength: input.minLength,
      type: input.type,
    }) ?? true;
  const given = rules?.validate;
  const validate = typeof given === "function" ? { given } : (given ?? {});
  return { ...rules, validate: { own, ...validate } } as RegisterOptions<F, N>;
}
