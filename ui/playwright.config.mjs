import path from "node:path";
import { defineConfig } from "@playwright/test";

const buildDir = path.resolve(import.meta.dirname, "..", process.env.TARVIK_BUILD_DIR ?? "build");

// The browser tests start their own tarvik-server and tarvik-wms per test (see e2e/fixtures.ts)
// and drive the Debian chromium; no browser is downloaded.
export default defineConfig({
  testDir: "../e2e",
  testMatch: "**/*.e2e.ts",
  outputDir: path.join(buildDir, "e2e-artifacts", "results"),
  fullyParallel: false,
  workers: 1,
  retries: 0,
  timeout: 90_000,
  expect: { timeout: 15_000 },
  reporter: [["list"]],
  use: { actionTimeout: 15_000, navigationTimeout: 30_000 },
});
