import { fullLabel } from "./sales-report";

function clockTime(date: Date) {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

// What marks figures drawn from a kept answer until the server's new one replaces them:
// "Cifras de las 08:05; actualizando…", with the day when it was not today.
export function keptNote(at: number, now = new Date()): string {
  const then = new Date(at);
  const sameDay = then.toDateString() === now.toDateString();
  if (sameDay) return `Cifras de las ${clockTime(then)}; actualizando…`;
  const day = `${then.getFullYear()}-${String(then.getMonth() + 1).padStart(2, "0")}-${String(then.getDate()).padStart(2, "0")}`;
  return `Cifras del ${fullLabel(day)} a las ${clockTime(then)}; actualizando…`;
}
