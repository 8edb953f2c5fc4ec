import { useQuery } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import type { KeptAnswer, KeptCommand } from "./contract";
import { call, readAheadUnder, serverKey, useServerRead, type Args, type Result } from "./data";
import { afterNextPaint } from "./lazy-component";

// A server read whose last answer the core keeps (the home's figures, the stock alerts). While
// the server's answer is on its way the kept one stands in, with the time it was given
// (`keptAt`); the server's answer, or its failure, then replaces it. Its key lies under the
// read's own, so whatever drops or refreshes the read does the same to it.

export function keptKey<K extends KeptCommand>(command: K, args: Args<K>) {
  return [...serverKey(command, args), "kept"] as const;
}

// A kept text that does not parse stands in for nothing: the screen waits for the server.
async function readKept<K extends KeptCommand>(
  command: K,
  args: Args<K>,
): Promise<KeptAnswer<Result<K>> | null> {
  const kept = await call("answers.kept", { cmd: command, args: { ...args } });
  if (!kept) return null;
  try {
    return { result: JSON.parse(kept.text) as Result<K>, at: kept.at };
  } catch {
    return null;
  }
}

export function readKeptAhead<K extends KeptCommand>(command: K, args: Args<K>) {
  return readAheadUnder(keptKey(command, args), () => readKept(command, args));
}

// A kept answer read ahead (on the way to its screen) is not read again when the screen mounts a
// moment later; it only changes when its read's own answer comes, which then replaces it anyway.
const KEPT_FRESH_MS = 5000;

// With `serverAfterKept`, the server is asked only once the kept answer has been drawn (or found
// missing): a long answer worked out, sent and kept again meanwhile would hold back the first
// frame on a machine with few cores, and the kept one stands in until the new one comes anyway.
export function useKeptServerRead<K extends KeptCommand>(
  command: K,
  args: Args<K> | null,
  { serverAfterKept = false }: { serverAfterKept?: boolean } = {},
) {
  const [keptDrawn, setKeptDrawn] = useState(!serverAfterKept);
  const read = useServerRead(command, args, { held: !keptDrawn });
  const held = !keptDrawn && !read.offline && args !== null;
  const waiting = read.isPending && (read.fetchStatus === "fetching" || held);
  const kept = useQuery({
    queryKey: keptKey(command, args as Args<K>),
    queryFn: () => readKept(command, args as Args<K>),
    enabled: waiting,
    staleTime: KEPT_FRESH_MS,
  });
  const standIn = waiting ? (kept.data ?? null) : null;
  // A kept answer drawn: the server is asked once that frame is painted. Nothing kept (or an
  // answer of the server in hand from an earlier visit, shown as it is): asked at once.
  const drawing = standIn !== null;
  const nothingToDraw = kept.isError || (kept.isSuccess && kept.data === null) || !read.isPending;
  useEffect(() => {
    if (keptDrawn) return;
    if (nothingToDraw) {
      setKeptDrawn(true);
      return;
    }
    if (!drawing) return;
    return afterNextPaint(() => setKeptDrawn(true));
  }, [keptDrawn, nothingToDraw, drawing]);
  return {
    ...read,
    data: standIn ? standIn.result : read.data,
    isPending: read.isPending && !standIn,
    keptAt: standIn ? standIn.at : null,
  };
}
