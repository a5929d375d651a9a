// Screenshots from the suites land in build/screenshots/<name>.png.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { screenshotDir } from "./paths";

export function saveScreenshot(name: string, png: Buffer | string): string {
  mkdirSync(screenshotDir, { recursive: true });
  const file = join(screenshotDir, `${name}.png`);
  writeFileSync(file, typeof png === "string" ? Buffer.from(png, "base64") : png);
  return file;
}
