import {
  createElement,
  isValidElement,
  lazy,
  useEffect,
  useState,
  type ComponentProps,
  type ComponentType,
  type ReactNode,
} from "react";

export interface Loadable {
  // Fetches the chunk ahead of the first draw; the same promise every time.
  load(): Promise<unknown>;
  // The chunk is in: the component draws without suspending.
  loaded(): boolean;
}

export interface LazyComponent<C extends ComponentType<any>> extends Loadable {
  (props: ComponentProps<C>): ReactNode;
  load(): Promise<C>;
}

// A component whose code comes from its own chunk. Until the chunk is in, it suspends as
// React.lazy does; once it is in, it draws at once. That matters because React keeps a revealed
// fallback up for at least 300 ms: a component whose chunk was loaded ahead with `load` is never
// held back by that.
export function lazyComponent<K extends string, M extends Record<K, ComponentType<any>>>(
  load: () => Promise<M>,
  name: K,
): LazyComponent<M[K]> {
  let ready: M[K] | null = null;
  let pending: Promise<M[K]> | null = null;
  const fetchChunk = () =>
    (pending ??= load().then((module) => {
      ready = module[name];
      return ready;
    }));
  const Suspending = lazy(async () => ({ default: await fetchChunk() }));
  const Component = (props: ComponentProps<M[K]>) =>
    createElement(ready ?? (Suspending as ComponentType<any>), props);
  Component.load = fetchChunk;
  Component.loaded = () => ready !== null;
  return Component;
}

// Runs `task` once the next frame is on screen: a frame's own callbacks run before it is painted,
// a timeout set in one runs after. Gives back what calls it off.
export function afterNextPaint(task: () => void): () => void {
  let timer = 0;
  const frame = requestAnimationFrame(() => {
    timer = window.setTimeout(task, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    window.clearTimeout(timer);
  };
}

// Resolves once the program's first frame is on screen.
let firstFramePainted: Promise<void> | null = null;
function afterFirstFrame(): Promise<void> {
  return (firstFramePainted ??= new Promise((resolve) => afterNextPaint(resolve)));
}

// Whether a component drawn a moment after the others is in: its chunk is fetched once `wait`
// resolves, so its code is neither fetched nor run before then.
export function useLoadedAfter(component: Loadable, wait: () => Promise<unknown>): boolean {
  const [loaded, setLoaded] = useState(component.loaded);
  useEffect(() => {
    if (loaded) return;
    let mounted = true;
    wait()
      .then(component.load)
      .then(
        () => mounted && setLoaded(true),
        () => undefined,
      );
    return () => {
      mounted = false;
    };
  }, [component, wait, loaded]);
  return loaded;
}

// Whether a component the first frame can do without is in: its chunk is fetched once that frame
// is on screen.
export function useLoadedAfterFirstFrame(component: Loadable): boolean {
  return useLoadedAfter(component, afterFirstFrame);
}

// False until the frame that shows the component's first render is on screen: what it can draw a
// moment later waits for that, and is then neither laid out nor painted before it. A state set in
// a frame's own callback would draw before the next task, ahead of whatever waits for the paint.
export function useAfterFirstPaint(): boolean {
  const [painted, setPainted] = useState(false);
  useEffect(() => afterNextPaint(() => setPainted(true)), []);
  return painted;
}

// Loads ahead the chunk of the component that `element` draws, when it is a lazy one; resolves
// once it is in (at once for anything else).
export async function loadAhead(element: ReactNode): Promise<void> {
  if (!isValidElement(element)) return;
  const load: unknown = (element.type as { load?: unknown }).load;
  if (typeof load === "function") await (load as () => Promise<unknown>)();
}
