import { isRouteErrorResponse } from "react-router";
import type { ApiError } from "./contract";

export const UNEXPECTED_FAILURE = "Ocurrió un error.";

export function isApiError(error: unknown): error is ApiError {
  return (
    typeof error === "object" &&
    error !== null &&
    (error as { name?: unknown }).name === "ApiError" &&
    typeof (error as { status?: unknown }).status === "number"
  );
}

// Where a failure comes from, which decides whether its own message is fit to show:
// - "server": an `ApiError`, the server's answer (or its absence) already worded in Spanish;
// - "core": a refusal of the core as `invoke` rejects with it, a plain object with a message;
// - "raised": something thrown on this side: an `Error` (a screen's own Spanish text, or a
//   fault) or the router's error answer.
export type FailureSource = "server" | "core" | "raised";

export interface FailureWording {
  // What the screen shows when the failure's own message is not shown.
  fallback?: string;
  // The sources whose message is shown; by default only the server's, so that a form shows any
  // `ApiError`'s message and "Ocurrió un error." for anything else.
  shows?: readonly FailureSource[];
}

// Where a screen reports the core's refusals too (a toast, a dialog's message line).
export const SERVER_OR_CORE: readonly FailureSource[] = ["server", "core"];
// Where a screen also words its own thrown errors.
export const SERVER_OR_RAISED: readonly FailureSource[] = ["server", "raised"];
// The error screen, where a fault while drawing is itself the news.
export const ANY_SOURCE: readonly FailureSource[] = ["server", "core", "raised"];

function sourceOf(error: unknown): FailureSource | null {
  if (isApiError(error)) return "server";
  if (error instanceof Error || isRouteErrorResponse(error)) return "raised";
  if (typeof error === "object" && error !== null && "message" in error) return "core";
  return null;
}

function ownMessage(error: unknown): string {
  if (isRouteErrorResponse(error)) return `${error.status} · ${error.statusText}`;
  const message = (error as { message?: unknown }).message;
  return typeof message === "string" ? message : "";
}

// The one text a screen shows for a failure: its own message when it comes from a source the
// screen shows and has one, the fallback otherwise. An empty message reads as the fallback, so a
// screen never reports a failure with nothing.
export function failureText(
  error: unknown,
  { fallback = UNEXPECTED_FAILURE, shows = ["server"] }: FailureWording = {},
): string {
  const source = sourceOf(error);
  if (source === null || !shows.includes(source)) return fallback;
  return ownMessage(error) || fallback;
}

export type FieldErrors = Record<string, string[]>;

// For each field of a form, the server's names for it in order of preference: the first that
// carries a message is shown under the field.
export type FieldSources = Record<string, readonly string[]>;

// The server's field messages of a refused submit: only a 422 carries them.
export function fieldErrorsOf(error: unknown): FieldErrors | null {
  if (!isApiError(error) || error.status !== 422 || !error.validationErrors) return null;
  return Object.keys(error.validationErrors).length > 0 ? error.validationErrors : null;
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
