import { SearchIcon } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useLocation, useNavigate, useSearchParams } from "react-router";
import { Input } from "@/components/input";
import { searchPart, withQueryKey } from "@/lib/query";

const SEARCH_DELAY_MS = 350;

// Writes its text to the address 350 ms after the last change; a new search starts at page 1.
export function SearchBox({
  queryKey = "q",
  placeholder = "Buscar…",
}: {
  queryKey?: string;
  placeholder?: string;
}) {
  const [query] = useSearchParams();
  const location = useLocation();
  const navigate = useNavigate();
  const [text, setText] = useState(() => query.get(queryKey) ?? "");
  const timer = useRef<number | undefined>(undefined);
  const latest = useRef({ location, navigate });
  latest.current = { location, navigate };

  useEffect(() => () => window.clearTimeout(timer.current), []);

  function change(value: string) {
    setText(value);
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => {
      const { location: current, navigate: go } = latest.current;
      const next = withQueryKey(new URLSearchParams(current.search), queryKey, value);
      next.delete("page");
      void go({ pathname: current.pathname, search: searchPart(next) }, { replace: true });
    }, SEARCH_DELAY_MS);
  }

  return (
    <div className="relative w-full max-w-sm">
      <SearchIcon className="pointer-events-none absolute top-1/2 left-2.5 size-4 -translate-y-1/2 text-muted-foreground" />
      <Input
        type="search"
        value={text}
        placeholder={placeholder}
        aria-label={placeholder}
        className="pl-8"
        onChange={(event) => change(event.target.value)}
      />
    </div>
  );
}
