import { createContext, useCallback, useContext, useEffect, useState, type ReactNode } from "react";
import { invoke } from "./transport";
import type { Theme } from "./contract";

type Palette = "light" | "dark";

interface ThemeValue {
  theme: Theme;
  palette: Palette;
  setTheme: (theme: Theme) => void;
}

const ThemeContext = createContext<ThemeValue | null>(null);

const DARK_QUERY = "(prefers-color-scheme: dark)";

function systemPalette(): Palette {
  return window.matchMedia(DARK_QUERY).matches ? "dark" : "light";
}

function applyPalette(palette: Palette) {
  const root = document.documentElement;
  root.classList.remove(palette === "dark" ? "light" : "dark");
  root.classList.add(palette);
  root.style.colorScheme = palette;
}

let storedTheme: Theme = "system";
let storedThemeRead: Promise<Theme> | null = null;

// Reads the stored choice once per page and paints with it at once, so the first screen already
// has the right palette; an unreadable setting leaves "system".
export function loadStoredTheme(): Promise<Theme> {
  storedThemeRead ??= invoke("settings.getTheme").then(
    ({ theme }) => {
      storedTheme = theme;
      applyPalette(theme === "system" ? systemPalette() : theme);
      return theme;
    },
    () => storedTheme,
  );
  return storedThemeRead;
}

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [theme, setThemeState] = useState<Theme>(() => storedTheme);
  const [system, setSystem] = useState<Palette>(systemPalette);
  const palette = theme === "system" ? system : theme;

  useEffect(() => {
    loadStoredTheme().then(setThemeState);
    const media = window.matchMedia(DARK_QUERY);
    const follow = () => setSystem(media.matches ? "dark" : "light");
    media.addEventListener("change", follow);
    return () => media.removeEventListener("change", follow);
  }, []);

  useEffect(() => applyPalette(palette), [palette]);

  const setTheme = useCallback((next: Theme) => {
    storedTheme = next;
    setThemeState(next);
    invoke("settings.setTheme", { theme: next }).catch(() => undefined);
  }, []);

  return (
    <ThemeContext.Provider value={{ theme, palette, setTheme }}>{children}</ThemeContext.Provider>
  );
}

export function useTheme(): ThemeValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error("useTheme outside ThemeProvider");
  return value;
}
