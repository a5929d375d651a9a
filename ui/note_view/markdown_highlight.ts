// The code highlighter, in a chunk of its own (see markdown_extras.ts). It builds all its
// grammars when set up, so it is set up once and shared. Only code that names a language
// is highlighted (no guessing).
import rehypeHighlight from "rehype-highlight";
import type { TreeStep } from "./markdown_extras";

export const highlight = rehypeHighlight({ detect: false }) as unknown as TreeStep;
