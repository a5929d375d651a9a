// Bundles a page-side probe (and what it imports from ui/ and node_modules) into one
// script that a test evaluates in the app's page through Playwright or WebDriver.
import { rolldown } from "rolldown";
import { fileURLToPath } from "node:url";

const cache = new Map<string, string>();

export async function bundleForPage(entry: string): Promise<string> {
  const cached = cache.get(entry);
  if (cached) return cached;
  // Built like the app's bundle: a production build for the browser.
  const bundle = await rolldown({
    input: fileURLToPath(new URL(entry, import.meta.url)),
    platform: "browser",
    logLevel: "silent",
    transform: { define: { "process.env.NODE_ENV": JSON.stringify("production") } },
  });
  const { output } = await bundle.generate({ format: "iife" });
  await bundle.close();
  cache.set(entry, output[0].code);
  return output[0].code;
}

export const gatewayProbeScript = () => bundleForPage("./gateway_probe.ts");
