import { defineConfig } from "vitest/config";

// The browser suites: each file starts its own chromium against the production build.
export default defineConfig({
  test: {
    include: ["tests/e2e/**/*.e2e.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    maxWorkers: 3,
    expect: { poll: { timeout: 10_000, interval: 25 } },
    globalSetup: ["tests/e2e/global-setup.ts"],
  },
});
