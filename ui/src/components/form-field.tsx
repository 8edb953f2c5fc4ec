import type { ReactNode } from "react";
import { FieldError } from "@/components/field-error";
import { Label } from "@/components/label";

// A field with its label above, its help text and its message under it.
export function FormField({
  id,
  label,
  help,
  message,
  children,
}: {
  id: string;
  label: ReactNode;
  help?: ReactNode;
  message?: string;
  children: ReactNode;
}) {
  return (
    <div className="space-y-2">
      <Label htmlFor={id}>{label}</Label>
      {children}
      {help ? <p className="text-xs text-muted-foreground">{help}</p> : null}
      <FieldError messages={message ? [message] : undefined} />
    </div>
  );
}
