import { defineConfig } from "vitest/config";

// End-to-end suites against the real program (scripts/e2e runs them under a virtual
// display and a private keyring). One file at a time: each starts its own servers,
// browsers and windows on a two-core machine.
export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    fileParallelism: false,
    maxWorkers: 1,
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
