// The raw-HTML parser, in a chunk of its own (see markdown_extras.ts).
import rehypeRaw from "rehype-raw";
import type { TreeStep } from "./markdown_extras";

export const parseRaw = rehypeRaw() as unknown as TreeStep;
