import { defineConfig } from "vitest/config";

// Interface benchmarks: plain Vitest files that time the work themselves and print
// each figure with its ratio to a baseline measured in the same run. The shipped
// interface is a production build, so React and the Markdown pipeline are measured
// without their development checks.
export default defineConfig({
  mode: "production",
  oxc: { jsx: { runtime: "automatic", development: false } },
  test: {
    include: ["bench/**/*.bench.ts", "bench/**/*.bench.tsx"],
    environment: "node",
    setupFiles: ["ui/test_setup.ts"],
    testTimeout: 600_000,
    fileParallelism: false,
    env: { NODE_ENV: "production" },
  },
});
