// Where the end-to-end suites find the program, the demo vault and their outputs.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const binaryPath = process.env.ORVO_QUIRN_BIN ?? join(repoRoot, "build/orvo-quirn");
export const demoVault = join(repoRoot, "examples/demo-vault");
export const screenshotDir = join(repoRoot, "build/screenshots");
