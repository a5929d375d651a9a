import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  test: {
    include: ["ui/**/*.test.{ts,tsx}"],
    environment: "jsdom",
    setupFiles: ["ui/test_setup.ts"],
    // The property tests run thousands of cases; with every core taken by test files
    // side by side, one took 5.6 s on a fresh run. A hang still fails, later.
    testTimeout: 30_000,
  },
});
