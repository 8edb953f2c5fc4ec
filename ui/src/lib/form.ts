import { useEffect } from "react";
import {
  useForm,
  type FieldValues,
  type Path,
  type UseFormProps,
  type UseFormReturn,
} from "react-hook-form";
import { toast } from "sonner";
import { failureText, fieldErrorsOf, fieldMessages, type FieldSources } from "./failure";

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

// The field that takes the cursor once a refused submit is over: the fields are disabled while
// it runs, and a disabled field cannot take the focus.
const focusAfterSubmit = new WeakMap<object, string>();

function focusLater<F extends FieldValues>(form: UseFormReturn<F>, name: Path<F>) {
  if (!focusAfterSubmit.has(form.control)) focusAfterSubmit.set(form.control, name);
}

// A form whose refused submit puts the cursor back into the first field with a message, once the
// submit is over — whether the field's own rule or the server refused it.
export function useSaveForm<F extends FieldValues>(options: UseFormProps<F>): UseFormReturn<F> {
  const form = useForm<F>({ ...options, shouldFocusError: false });
  const { isSubmitting, submitCount, errors } = form.formState;
  useEffect(() => {
    if (isSubmitting || submitCount === 0) return;
    const name =
      focusAfterSubmit.get(form.control) ?? Object.keys(errors).find((key) => key !== "root");
    focusAfterSubmit.delete(form.control);
    if (name !== undefined) form.setFocus(name as Path<F>);
    // Only the end of a submit moves the cursor, not every change of the messages.
  }, [form, isSubmitting, submitCount]);
  return form;
}

// Shows a field's message under it; the first refused field takes the cursor.
export function refuseField<F extends FieldValues>(
  form: UseFormReturn<F>,
  name: Path<F>,
  message: string,
) {
  form.setError(name, { type: "refused", message });
  focusLater(form, name);
}

// A failed save: a 422's messages about this form's fields go under them (the cursor goes to
// the first); anything else — a 422 about fields the form lacks, a 403, an unreachable server,
// a fault — goes to the message line. The values typed stay.
export function showSaveFailure<F extends FieldValues>(
  form: UseFormReturn<F>,
  error: unknown,
  sources: FieldSources,
) {
  const fields = fieldMessages(fieldErrorsOf(error) ?? {}, sources);
  if (Object.keys(fields).length === 0) {
    form.setError(FORM_MESSAGE, { type: "server", message: failureText(error) });
    return;
  }
  for (const [name, message] of Object.entries(fields)) {
    refuseField(form, name as Path<F>, message);
  }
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
