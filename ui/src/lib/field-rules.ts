import type { FieldErrors } from "./failure";

// What a form checks itself before sending, in our words: the web view's own checks would speak
// English in bubbles ("Please fill out this field."), so forms turn them off with noValidate.
export interface FieldRules {
  required?: boolean;
  type?: string;
  minLength?: number;
}

// The same shape the server accepts: one "@" that does not begin the address, a dot after it
// that neither follows it nor ends the address, and no spaces.
function looksLikeEmail(text: string): boolean {
  const at = text.indexOf("@");
  if (at <= 0 || at !== text.lastIndexOf("@") || /\s/.test(text)) return false;
  const dot = text.indexOf(".", at);
  return dot > at + 1 && dot < text.length - 1;
}

export function fieldProblem(text: string, rules: FieldRules): string | null {
  const kept = rules.type === "password" ? text : text.trim();
  if (kept === "") return rules.required ? "Este campo es obligatorio." : null;
  if (rules.type === "email" && !looksLikeEmail(kept)) {
    return "Escribe un correo válido, como ana@negocio.es.";
  }
  if (rules.minLength !== undefined && [...kept].length < rules.minLength) {
    return `Debe tener al menos ${rules.minLength} caracteres.`;
  }
  return null;
}

// The fields of a form that fail their own rules, each with its one message.
export function fieldProblems(fields: Record<string, { value: string } & FieldRules>): FieldErrors {
  const problems: FieldErrors = {};
  for (const [name, field] of Object.entries(fields)) {
    const problem = fieldProblem(field.value, field);
    if (problem) problems[name] = [problem];
  }
  return problems;
}
