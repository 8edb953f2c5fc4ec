// The one way the screens reach data: `invoke` a command of the core and follow its events.
// Inside the desktop window the host hands us a script message handler; in browser mode the
// same envelopes travel over loopback HTTP and the events over server-sent events. Screens never
// know which one is in use.

import type {
  ApiError,
  CommandName,
  Commands,
  CoreError,
  CoreEventName,
  CoreEvents,
  InvokeError,
} from "./contract";

const UNREACHABLE_CORE = "No se pudo comunicar con la aplicación.";

interface Transport {
  send(envelope: string, signal?: AbortSignal): Promise<unknown>;
  // `connected` is called each time the events start reaching the page after a time they could
  // not; inside the window they always can.
  listen(deliver: (name: string, payload: unknown) => void, connected: () => void): void;
}

interface WebkitBridge {
  postMessage(message: string): Promise<unknown>;
}

function webkitBridge(): WebkitBridge | undefined {
  const w = window as unknown as {
    webkit?: { messageHandlers?: { tarvik?: WebkitBridge } };
  };
  return w.webkit?.messageHandlers?.tarvik;
}

// Inside the window files are saved through its own dialog; a browser downloads them instead.
export function runsInWindow(): boolean {
  return webkitBridge() !== undefined;
}

function windowTransport(bridge: WebkitBridge): Transport {
  return {
    send: (envelope) => bridge.postMessage(envelope),
    listen(deliver) {
      window.addEventListener("tarvik:event", (event) => {
        const detail = (event as CustomEvent<{ name: string; payload: unknown }>).detail;
        if (detail && typeof detail.name === "string") deliver(detail.name, detail.payload);
      });
    },
  };
}

const EVENT_NAMES: CoreEventName[] = ["session", "online", "sync", "activeWarehouse", "changed"];

function browserTransport(): Transport {
  return {
    async send(envelope, signal) {
      const response = await fetch("/__tarvik/invoke", {
        method: "POST",
        credentials: "same-origin",
        headers: { "Content-Type": "application/json" },
        body: envelope,
        signal,
      });
      if (!response.ok) throw { name: "Error", message: UNREACHABLE_CORE } satisfies CoreError;
      return response.text();
    },
    listen(deliver, connected) {
      // EventSource reconnects by itself and each event carries the whole value; what the core
      // said while the stream was not open is read again once it is.
      const source = new EventSource("/__tarvik/events", { withCredentials: true });
      source.addEventListener("open", connected);
      for (const name of EVENT_NAMES) {
        source.addEventListener(name, (event) => {
          try {
            deliver(name, JSON.parse((event as MessageEvent<string>).data));
          } catch {
            // A malformed event is dropped; the next one carries the whole value again.
          }
        });
      }
    },
  };
}

type Reply = { ok: true; result: unknown } | { ok: false; error: InvokeError };

function parseReply(raw: unknown): Reply {
  const reply = typeof raw === "string" ? JSON.parse(raw) : raw;
  if (typeof reply !== "object" || reply === null || !("ok" in reply)) {
    throw new Error("reply without ok");
  }
  return reply as Reply;
}

function normaliseError(error: unknown): InvokeError {
  if (typeof error === "object" && error !== null) {
    const e = error as { name?: unknown; message?: unknown };
    if (e.name === "ApiError" && typeof e.message === "string") return error as ApiError;
    if (e.name === "Error" && typeof e.message === "string") {
      return { name: "Error", message: e.message };
    }
  }
  return { name: "Error", message: UNREACHABLE_CORE };
}

type Listener = (payload: unknown) => void;

let transport: Transport | null = null;
const listeners = new Map<string, Set<Listener>>();
const connectedListeners = new Set<() => void>();

function activeTransport(): Transport {
  if (!transport) {
    const bridge = webkitBridge();
    transport = bridge ? windowTransport(bridge) : browserTransport();
    transport.listen(
      (name, payload) => {
        listeners.get(name)?.forEach((listener) => listener(payload));
      },
      () => connectedListeners.forEach((listener) => listener()),
    );
  }
  return transport;
}

async function request(command: string, args: unknown, signal?: AbortSignal): Promise<unknown> {
  const envelope = JSON.stringify({ cmd: command, args: args ?? {} });
  let reply: Reply;
  try {
    const answer = await activeTransport().send(envelope, signal);
    // An answer nobody waits for any more is not parsed: a long one would be, on the main thread,
    // while the next screen is being drawn.
    signal?.throwIfAborted();
    reply = parseReply(answer);
  } catch (error) {
    throw normaliseError(error);
  }
  if (!reply.ok) throw normaliseError(reply.error);
  return reply.result;
}

export async function invoke<K extends CommandName>(
  command: K,
  ...args: Commands[K]["args"] extends void ? [] : [Commands[K]["args"]]
): Promise<Commands[K]["result"]> {
  return (await request(command, args[0])) as Commands[K]["result"];
}

// As `invoke`, for a read whose reader may go before its answer comes: once `signal` aborts, the
// answer is dropped unread (in browser mode the request itself ends). The core does its work
// anyway, and keeps what it keeps.
export async function invokeUntil<K extends CommandName>(
  signal: AbortSignal,
  command: K,
  args: Commands[K]["args"],
): Promise<Commands[K]["result"]> {
  return (await request(command, args, signal)) as Commands[K]["result"];
}

// Each time the core's events start reaching the page again after a time they could not.
export function onEventsConnected(listener: () => void): () => void {
  activeTransport();
  connectedListeners.add(listener);
  return () => connectedListeners.delete(listener);
}

export function onCoreEvent<K extends CoreEventName>(
  name: K,
  listener: (payload: CoreEvents[K]) => void,
): () => void {
  activeTransport();
  const set = listeners.get(name) ?? new Set<Listener>();
  listeners.set(name, set);
  const wrapped = listener as Listener;
  set.add(wrapped);
  return () => set.delete(wrapped);
}
