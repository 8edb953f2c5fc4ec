import { Badge } from "@/components/badge";

// Beside a record whose change waits in the queue, in its list and on its page.
export function QueuedMark() {
  return <Badge variant="outline">Pendiente de enviar</Badge>;
}
