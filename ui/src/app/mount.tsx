import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app";

export { loadOpening } from "./router";

export function mount(root: HTMLElement) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
