import type { FieldValues, Path, UseFormReturn } from "react-hook-form";
import { toast } from "sonner";
import { describeSaveFailure, type FieldSources } from "./form-errors";

// The message line above a form's fields.
export const FORM_MESSAGE = "root.server";

export function formMessage<F extends FieldValues>(form: UseFormReturn<F>): string | null {
  return form.formState.errors.root?.server?.message ?? null;
}

export function fieldMessage<F extends FieldValues>(
  form: UseFormReturn<F>,
  name: Path<F>,
): string | undefined {
  const error = (form.formState.errors as Record<string, { message?: string } | undefined>)[name];
  return error?.message;
}

// Shows a field's message under it and, for the first one, puts the cursor back into it.
export function refuseField<F extends FieldValues>(
  form: UseFormReturn<F>,
  name: Path<F>,
  message: string,
) {
  form.setError(name, { type: "refused", message }, { shouldFocus: true });
}

// A failed save: the server's field messages under the fields (the cursor goes to the first),
// anything else in the message line. The values typed stay.
export function showSaveFailure<F extends FieldValues>(
  form: UseFormReturn<F>,
  error: unknown,
  sources: FieldSources,
) {
  const failure = describeSaveFailure(error, sources);
  if (failure.kind === "message") {
    form.setError(FORM_MESSAGE, { type: "server", message: failure.message });
    return;
  }
  Object.entries(failure.fields).forEach(([name, message], index) => {
    form.setError(name as Path<F>, { type: "server", message }, { shouldFocus: index === 0 });
  });
}

export interface SaveOutcome {
  queued: boolean;
  text: string;
}

// Sent at once: a success toast; queued for later: an information toast.
export function announce(outcome: SaveOutcome) {
  if (outcome.queued) toast.info(outcome.text);
  else toast.success(outcome.text);
}
