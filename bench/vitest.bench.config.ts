import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// Interface benchmarks: plain Vitest files that time the work themselves and print
// each figure with its ratio to a baseline measured in the same run.
export default defineConfig({
  plugins: [react()],
  test: {
    include: ["bench/**/*.bench.ts", "bench/**/*.bench.tsx"],
    environment: "node",
    testTimeout: 600_000,
    fileParallelism: false,
  },
});
