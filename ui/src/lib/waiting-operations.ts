// How another user's waiting operations, or one's own before signing out, are announced: who and
// how many, never what they hold.
export function waitingOperationsText({ user, count }: { user: string; count: number }): string {
  return count === 1
    ? `Queda 1 operación de ${user} sin enviar; se enviará a su nombre en cuanto haya conexión.`
    : `Quedan ${count} operaciones de ${user} sin enviar; se enviarán a su nombre en cuanto haya conexión.`;
}
