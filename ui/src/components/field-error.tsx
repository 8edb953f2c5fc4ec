// Shows the first message of a field's list; the field is marked invalid while it shows.
export function firstMessage(messages: readonly string[] | undefined): string | undefined {
  return messages && messages.length > 0 ? messages[0] : undefined;
}

export function FieldError({ id, messages }: { id?: string; messages?: readonly string[] }) {
  const message = firstMessage(messages);
  if (!message) return null;
  return (
    <p id={id} role="alert" className="text-sm text-destructive">
      {message}
    </p>
  );
}
