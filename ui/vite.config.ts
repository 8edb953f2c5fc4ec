import { fileURLToPath, URL } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

// Hot reload on the dev server needs an inline script that the packaged page's policy forbids;
// the policy stays in every build.
const devServerWithoutContentPolicy: Plugin = {
  name: "dev-server-without-content-policy",
  apply: "serve",
  transformIndexHtml: (html) =>
    html.replace(/<meta\s+http-equiv="Content-Security-Policy"[\s\S]*?\/>/, ""),
};

// The page's first script only asks the core for the start-up state and then imports the
// screens; fetching the screens' chunk (and any chunk it imports) from the page head lets it load
// while that script runs. The screens that are loaded on first visit are not named here.
const preloadScreens: Plugin = {
  name: "preload-screens",
  apply: "build",
  transformIndexHtml: {
    order: "post",
    handler(_, { bundle }) {
      const screens = Object.values(bundle ?? {}).find(
        (output) => output.type === "chunk" && output.facadeModuleId?.endsWith("/app/mount.tsx"),
      );
      if (screens?.type !== "chunk") return [];
      const entries = Object.values(bundle ?? {}).filter(
        (output) => output.type === "chunk" && output.isEntry,
      );
      const loaded = new Set(entries.map((entry) => entry.fileName));
      return [screens.fileName, ...screens.imports]
        .filter((file) => !loaded.has(file))
        .map((file) => ({
          tag: "link",
          attrs: { rel: "modulepreload", crossorigin: true, href: `/${file}` },
          injectTo: "head" as const,
        }));
    },
  },
};

export default defineConfig({
  plugins: [react(), tailwindcss(), devServerWithoutContentPolicy, preloadScreens],
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  server: { port: 1420, strictPort: true },
  // No vendor chunk of our own: the libraries the first load needs (React, the router, TanStack
  // Query, sonner, the shell's Radix parts) sit in the screens' chunk, which is needed whole before
  // anything is drawn, and those only the lazy screens use (react-hook-form, the popovers) go to
  // chunks of their own by the bundler's default splitting. The files ship inside the executable,
  // so a vendor chunk would buy no caching between versions, only one more request.
  build: { outDir: "dist", emptyOutDir: true, chunkSizeWarningLimit: 1024 },
  test: { include: ["src/**/*.test.ts"], environment: "node" },
});
