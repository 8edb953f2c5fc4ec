import { isApiError } from "./core";

export type FieldErrors = Record<string, string[]>;

export type SubmitFailure =
  | { kind: "fields"; fieldErrors: FieldErrors }
  | { kind: "message"; message: string }
  // Neither a server answer nor a refusal the core explained: each screen words it itself.
  | { kind: "unexpected" };

// A 422 answer with field lists goes under the fields; any other server error to the form's
// message line.
export function describeFailure(error: unknown): SubmitFailure {
  if (!isApiError(error)) return { kind: "unexpected" };
  const fields = error.validationErrors;
  if (error.status === 422 && fields && Object.keys(fields).length > 0) {
    return { kind: "fields", fieldErrors: fields };
  }
  return { kind: "message", message: error.message };
}
