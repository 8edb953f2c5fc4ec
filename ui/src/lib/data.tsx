import {
  type Query,
  QueryClient,
  QueryClientProvider,
  keepPreviousData,
  skipToken,
  useQuery,
  useQueryClient,
} from "@tanstack/react-query";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useOnline } from "./connection";
import { tableNews } from "./table-news";
import { invoke, invokeUntil, onCoreEvent } from "./transport";
import type { CommandName, Commands } from "./contract";
import { useSession } from "./session";
import { useSyncValue } from "./sync";

// Every read of a screen goes through here. A read is keyed by its command and arguments, so an
// answer only ever lands under the arguments it was asked with: the screen shows the answer for
// what it asks now, whatever order the answers arrive in.

export type Args<K extends CommandName> = Commands[K]["args"];
export type Result<K extends CommandName> = Commands[K]["result"];

export function call<K extends CommandName>(command: K, args: Args<K>): Promise<Result<K>> {
  const untyped = invoke as (command: string, args?: unknown) => Promise<Result<K>>;
  return untyped(command, args ?? undefined);
}

// A server read is let go once the last screen reading it has gone before its answer came (the
// query client aborts the signal of a read it has no reader left for): a long answer, such as the
// stock alerts', would otherwise be parsed in the middle of the screen visited next.
function serverRead<K extends CommandName>(command: K, args: Args<K>) {
  return ({ signal }: { signal: AbortSignal }) => invokeUntil(signal, command, args);
}

// Reads of the local cache live under "local"; a completed sync makes all of them stale.
export const LOCAL = "local";
// Reads that ask the server; they only run while online.
export const SERVER = "server";

export function localKey<K extends CommandName>(command: K, args: Args<K>) {
  return [LOCAL, command, args ?? null] as const;
}

export function serverKey<K extends CommandName>(command: K, args: Args<K>) {
  return [SERVER, command, args ?? null] as const;
}

function createQueryClient() {
  return new QueryClient({
    defaultOptions: {
      // The core answers or explains why not; asking again at once would not change the answer.
      queries: { retry: false, refetchOnWindowFocus: false, refetchOnReconnect: false },
      mutations: { retry: false },
    },
  });
}

// A local read goes stale as soon as the core writes a table it reads (a write's answer kept, an
// operation queued or sent, a page pulled), so every screen shows what was just saved or queued.
// Gives back the end of the listening.
export function staleOnTableNews(client: QueryClient): () => void {
  const tell = tableNews(client, LOCAL);
  return onCoreEvent("changed", (news) => tell(news.tables));
}

function StaleOnTableNews() {
  const client = useQueryClient();
  useEffect(() => staleOnTableNews(client), [client]);
  return null;
}

// Local reads go stale when a sync completes; everything read goes when another user signs in.
function StaleOnSync() {
  const client = useQueryClient();
  const lastSyncAt = useSyncValue((state) => state.lastSyncAt);
  const { user } = useSession();
  const userId = user?.id ?? null;
  const seen = useRef({ lastSyncAt, userId });
  useEffect(() => {
    const before = seen.current;
    seen.current = { lastSyncAt, userId };
    if (before.userId !== userId) client.removeQueries();
    else if (before.lastSyncAt !== lastSyncAt) void client.invalidateQueries({ queryKey: [LOCAL] });
  }, [client, lastSyncAt, userId]);
  return null;
}

// One client for the page, so that reads asked by its first script, while the screens' code is
// still loading, are there when the screens draw.
const pageClient = createQueryClient();

export function DataProvider({ children }: { children: ReactNode }) {
  return (
    <QueryClientProvider client={pageClient}>
      <StaleOnSync />
      <StaleOnTableNews />
      {children}
    </QueryClientProvider>
  );
}

// The core tells which tables it writes, and a sync's end makes every local read stale, so a
// read stays good until then: opening a screen again shows what was read without asking again.
const UNTIL_NEXT_SYNC = Infinity;

// Asks ahead, under the key its screen will use, a read the screen will make as soon as it is drawn.
// Gives back what settles once the answer is in when there is none in hand yet (null when the
// screen will have an answer to draw at once, however old).
export function readAhead<K extends CommandName>(
  where: typeof LOCAL | typeof SERVER,
  command: K,
  args: Args<K>,
): Promise<void> | null {
  if (where === LOCAL) {
    const queryKey = localKey(command, args);
    // A local page read before and still good is shown as it is, as the screen would.
    const asked = pageClient.prefetchQuery({
      queryKey,
      queryFn: () => call(command, args),
      staleTime: UNTIL_NEXT_SYNC,
    });
    return pageClient.getQueryData(queryKey) === undefined ? asked : null;
  }
  return readAheadUnder(serverKey(command, args), serverRead(command, args));
}

// Asks ahead, under `queryKey`, what a screen will read under that key once it is drawn; gives
// back what `readAhead` does.
export function readAheadUnder(
  queryKey: readonly unknown[],
  read: (context: { signal: AbortSignal }) => Promise<unknown>,
): Promise<void> | null {
  const asked = pageClient.prefetchQuery({ queryKey, queryFn: read });
  const query = pageClient.getQueryCache().find({ queryKey, exact: true });
  if (query) askedAhead.set(query, query.state.dataUpdateCount + 1);
  return query?.state.data === undefined ? asked : null;
}

// A server read asked ahead is not asked again by the screen it was asked for, which mounts a
// moment later: the answer to that ask counts as fresh for a few seconds. Any other answer is
// stale at once, as every server read is (a page read on an earlier visit is asked again once).
const askedAhead = new WeakMap<Query, number>();
const FRESH_AHEAD_MS = 5000;

function serverStaleTime(query: Query) {
  return askedAhead.get(query) === query.state.dataUpdateCount ? FRESH_AHEAD_MS : 0;
}

// One page of a local list. The rows shown stay while the next page or search is read, so the
// placeholder only covers the very first read. `enabled` false stands for "nothing to read".
export function useLocalList<K extends CommandName>(command: K, args: Args<K>, enabled = true) {
  return useQuery({
    queryKey: localKey(command, args),
    queryFn: () => call(command, args),
    enabled,
    placeholderData: keepPreviousData,
    staleTime: UNTIL_NEXT_SYNC,
  });
}

// One record of the local cache; `enabled` false stands for "nothing to read" (no id).
export function useLocalRecord<K extends CommandName>(command: K, args: Args<K>, enabled = true) {
  return useQuery({
    queryKey: localKey(command, args),
    queryFn: () => call(command, args),
    enabled,
    staleTime: UNTIL_NEXT_SYNC,
  });
}

// The record an edit form opens on. A form takes its values once, when it opens: a cached answer
// that news of its table made old is read again first (a local read), or the form would open on
// what was there before the last change and send that back with the next save. Once open, the
// form stays: news arriving while the user types (a sync writing the table's pages) reads the
// record again, but closing the form for it would throw away what was typed.
export function useRecordToEdit<K extends CommandName>(command: K, args: Args<K>, enabled = true) {
  const read = useLocalRecord(command, args, enabled);
  const key = JSON.stringify([command, args ?? null]);
  const openedOn = useRef<string | null>(null);
  const opening = read.isLoading || (read.isStale && read.isFetching);
  if (!opening && enabled) openedOn.current = key;
  return { ...read, isLoading: opening && openedOn.current !== key };
}

// A read that needs the server; `args` null stands for "nothing to read". Offline it does not run
// and `offline` is true, so the screen shows its connection-required state; it runs again when the
// connection returns. A read that should try anyway (and show the unreachable server's message)
// says `evenOffline`; one that must wait for something else first says `held`.
export function useServerRead<K extends CommandName>(
  command: K,
  args: Args<K> | null,
  { evenOffline = false, held = false }: { evenOffline?: boolean; held?: boolean } = {},
) {
  const online = useOnline();
  const query = useQuery({
    queryKey: serverKey(command, args as Args<K>),
    queryFn: serverRead(command, args as Args<K>),
    enabled: (online || evenOffline) && args !== null && !held,
    staleTime: serverStaleTime,
  });
  return { ...query, offline: !online };
}

// What a read of the cache or of the server asks: a command and its arguments.
export interface Read<K extends CommandName> {
  command: K;
  args: Args<K>;
}

export function read<K extends CommandName>(command: K, args: Args<K>): Read<K> {
  return { command, args };
}

export interface LocalFirst<T> {
  // What `merge` made of the answers in hand.
  data: T | undefined;
  // The local answer is not there yet (nor, without a local read, the server's).
  isPending: boolean;
  // Nothing is being read or read again: `data` is the final word for now.
  settled: boolean;
}

// A record as this device knows it, with the server's answer laid over it. The local read answers
// at once, and offline it is the answer; online the server is asked too and `merge` lays its
// answer over the local one when it comes (`theirs` stays undefined offline and when the server
// fails, which leaves the local answer without a message). `null` stands for "nothing to read".
export function useLocalFirst<L extends CommandName, S extends CommandName, T>(
  local: Read<L> | null,
  server: Read<S> | null,
  merge: (mine: Result<L> | undefined, theirs: Result<S> | undefined) => T | undefined,
): LocalFirst<T> {
  const online = useOnline();
  const asking = online && server !== null;
  const mine = useQuery({
    queryKey: local ? localKey(local.command, local.args) : [LOCAL, null],
    queryFn: local ? () => call(local.command, local.args) : skipToken,
    staleTime: UNTIL_NEXT_SYNC,
  });
  const theirs = useQuery({
    queryKey: server ? serverKey(server.command, server.args) : [SERVER, null],
    queryFn: asking ? serverRead(server.command, server.args) : skipToken,
    staleTime: serverStaleTime,
  });
  const localDone = local === null || (!mine.isPending && !mine.isFetching);
  const serverDone = !asking || (!theirs.isPending && !theirs.isFetching);
  return {
    data: merge(mine.data, asking && theirs.isSuccess ? theirs.data : undefined),
    isPending: local !== null ? mine.isPending : asking && theirs.isPending,
    settled: localDone && serverDone,
  };
}

// A search's answers for one text: the first resolves the promise; a fuller one (the server's
// merged into the local one) may follow through `more`.
export type SearchRead<T> = (text: string, more?: (fuller: T) => void) => Promise<T>;

// Searches are keyed by their function and the text, so an answer only ever lands under the text
// it was asked for. A fuller answer lands beside the first one, never in its place while the
// first is still being stored.
const SEARCH = "search";
const searchIds = new WeakMap<object, number>();
let searchCount = 0;

function searchId(search: object): number {
  let id = searchIds.get(search);
  if (id === undefined) {
    id = ++searchCount;
    searchIds.set(search, id);
  }
  return id;
}

// Kept a minute after the search closes, so that reopening it shows its last answer at once.
const SEARCH_KEPT_MS = 60_000;

// The two reads of a search for `text`: its first answer, and the fuller one when it came.
export function searchReads<T>(client: QueryClient, search: SearchRead<T>, text: string) {
  const firstKey = [SEARCH, searchId(search), text] as const;
  const fullerKey = [...firstKey, "fuller"] as const;
  const keepFuller = (fuller: { answer: T } | null) => client.setQueryData(fullerKey, fuller);
  return {
    first: {
      queryKey: firstKey,
      queryFn: () => {
        keepFuller(null);
        return search(text, (answer) => keepFuller({ answer }));
      },
      staleTime: 0,
      gcTime: SEARCH_KEPT_MS,
    },
    fullerKey,
  };
}

const SEARCH_DELAY_MS = 300;

// The text once typing has paused for `delayMs`.
function useSettledText(text: string, delayMs: number): string {
  const [settled, setSettled] = useState(text);
  useEffect(() => {
    if (settled === text) return;
    const timer = window.setTimeout(() => setSettled(text), delayMs);
    return () => window.clearTimeout(timer);
  }, [text, settled, delayMs]);
  return settled;
}

// A search as the user types: asked once typing pauses, the answer shown is always the latest
// text's, and `searching` holds while the text typed has no answer yet.
export function useSearch<T>(
  text: string,
  search: SearchRead<T>,
  { enabled = true, delayMs = SEARCH_DELAY_MS }: { enabled?: boolean; delayMs?: number } = {},
) {
  const client = useQueryClient();
  const asked = useSettledText(text, delayMs);
  const reads = searchReads(client, search, asked);
  const first = useQuery({ ...reads.first, enabled });
  const fuller = useQuery<{ answer: T } | null>({
    queryKey: reads.fullerKey,
    queryFn: skipToken,
    gcTime: SEARCH_KEPT_MS,
  });
  return {
    answer: fuller.data?.answer ?? first.data,
    searching: enabled && (asked !== text || first.isFetching),
  };
}
