import type { ComponentProps } from "react";
import { Input } from "@/components/input";

// A number field that takes a decimal comma: a text field with the decimal keypad, read with
// `parseDecimal`. A browser number field would drop "1,5" or read it as 15.
export function DecimalInput(props: Omit<ComponentProps<typeof Input>, "type" | "inputMode">) {
  return <Input type="text" inputMode="decimal" autoComplete="off" {...props} />;
}
