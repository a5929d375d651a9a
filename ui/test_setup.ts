// Component tests draw notes synchronously, as the window does once the Markdown
// pipeline's extras have arrived; markdown_extras_load.test.tsx covers their loading.
import { installMarkdownExtras } from "./note_view/markdown_extras";
import { parseRaw } from "./note_view/markdown_raw";
import { highlight } from "./note_view/markdown_highlight";

installMarkdownExtras({ parseRaw, highlight });
