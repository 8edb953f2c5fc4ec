import { isApiError } from "./transport";

export type FieldErrors = Record<string, string[]>;

export const UNEXPECTED_FAILURE = "Ocurrió un error.";

// For each field of a form, the server's names for it in order of preference: the first that
// carries a message is shown under the field.
export type FieldSources = Record<string, readonly string[]>;

export type SaveFailure =
  { kind: "fields"; fields: Record<string, string> } | { kind: "message"; message: string };

export type SubmitFailure =
  | { kind: "fields"; fieldErrors: FieldErrors }
  | { kind: "message"; message: string }
  // Neither a server answer nor a refusal the core explained: each screen words it itself.
  | { kind: "unexpected" };

// The sign-in and registration forms: their fields carry the server's own names.
export function describeFailure(error: unknown): SubmitFailure {
  if (!isApiError(error)) return { kind: "unexpected" };
  const fields = error.validationErrors;
  if (error.status === 422 && fields && Object.keys(fields).length > 0) {
    return { kind: "fields", fieldErrors: fields };
  }
  return { kind: "message", message: error.message };
}

// The first message of each form field, in the order of `sources`.
export function fieldMessages(errors: FieldErrors, sources: FieldSources): Record<string, string> {
  const shown: Record<string, string> = {};
  for (const [field, names] of Object.entries(sources)) {
    const message = names.map((name) => errors[name]?.[0]).find((first) => first);
    if (message) shown[field] = message;
  }
  return shown;
}

// A 422 whose field lists name fields of this form goes under those fields. Any other server
// error — a 403, a 422 about fields the form does not have, an unreachable server, an answer
// that is not JSON — goes to the form's message line with the core's Spanish text; anything
// else reads "Ocurrió un error.".
export function describeSaveFailure(error: unknown, sources: FieldSources): SaveFailure {
  if (!isApiError(error)) return { kind: "message", message: UNEXPECTED_FAILURE };
  if (error.status === 422 && error.validationErrors) {
    const fields = fieldMessages(error.validationErrors, sources);
    if (Object.keys(fields).length > 0) return { kind: "fields", fields };
  }
  return { kind: "message", message: error.message || UNEXPECTED_FAILURE };
}
