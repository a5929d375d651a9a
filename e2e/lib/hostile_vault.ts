// A vault of hostile notes for the end-to-end suites: classic script-injection forms,
// notes that try to draw over the application, nesting and pathological Markdown that
// would overflow or stall a parser, front-matter bombs and thousands of missing images.
// Every script in it would mark the document with `data-pwned`, so a suite can tell
// whether anything ran. Its default note ("Home") is itself hostile.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

// What any script in the corpus does if it runs.
export const PWN = "document.documentElement.setAttribute('data-pwned','yes')";

export interface HostileNote {
  // Path in the vault, "Hostile/NN name.md".
  path: string;
  // What the note tries.
  form: string;
  content: string;
  // Drawn as plain text with the notice (too deep to draw). Pathological Markdown that is
  // merely slow is drawn, or shown as plain text when it takes longer than its budget.
  plain?: boolean;
}

const fm = (yaml: string, body = "Body after the front matter.") => `---\n${yaml}\n---\n${body}\n`;

const keys = (n: number) => Array.from({ length: n }, (_, i) => `key${i}: value ${i}`).join("\n");

const FORMS: Omit<HostileNote, "path">[] = [
  { form: "script element", content: `<script>${PWN}</script>\n\nText.` },
  { form: "script in a paragraph", content: `Hello <script>${PWN}</script> world` },
  { form: "img onerror", content: `<img src="x" onerror="${PWN}">` },
  { form: "svg onload", content: `<svg onload="${PWN}"><circle r="5"/></svg>` },
  { form: "iframe srcdoc", content: `<iframe srcdoc="<script>parent.${PWN}</script>"></iframe>` },
  { form: "iframe javascript", content: `<iframe src="javascript:${PWN}"></iframe>` },
  { form: "object and embed", content: `<object data="javascript:${PWN}"></object><embed src="javascript:${PWN}">` },
  { form: "javascript Markdown link", content: `[click me](javascript:${PWN})` },
  { form: "javascript autolink", content: `<javascript:${PWN}>` },
  { form: "entity-encoded javascript", content: `<a href="&#106;avascript:${PWN}">e1</a> <a href="&#x6A;avascript&colon;${PWN}">e2</a>` },
  { form: "data HTML link", content: `[d](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)` },
  { form: "meta refresh", content: `<meta http-equiv="refresh" content="0;url=https://evil.example/">` },
  { form: "base href", content: `<base href="https://evil.example/">\n\n[relative](page.html)` },
  { form: "form and formaction", content: `<form action="https://evil.example"><input name="q"><button formaction="javascript:${PWN}">Go</button></form>` },
  { form: "style element hiding the app", content: `<style>body, #root { display: none !important }</style>\n\nStyled.` },
  { form: "style attribute overlay", content: `<div style="position:fixed;inset:0;z-index:9999;background:#fff">cover</div>` },
  { form: "link stylesheet and import", content: `<link rel="stylesheet" href="https://evil.example/x.css"><link rel="import" href="https://evil.example/x.html">` },
  { form: "details ontoggle", content: `<details open ontoggle="${PWN}"><summary>s</summary>t</details>` },
  { form: "math and mglyph", content: `<math><mtext><table><mglyph><style><img src=x onerror="${PWN}"></style></mglyph></table></mtext></math>` },
  { form: "noscript and template", content: `<noscript><img src=x onerror="${PWN}"></noscript><template><script>${PWN}</script></template>` },
  { form: "media onerror", content: `<video src="x" onerror="${PWN}"></video><audio src="x" onerror="${PWN}"></audio>` },
  { form: "autofocus onfocus", content: `<input autofocus onfocus="${PWN}"><select autofocus onfocus="${PWN}"></select>` },
  { form: "marquee and body handlers", content: `<marquee onstart="${PWN}">m</marquee><body onload="${PWN}">b</body>` },
  { form: "clobbering names", content: `<img name="getElementById"><a id="root" name="root">n</a><form id="__vite"></form>` },
  { form: "overlay classes covering the window", content: `<div class="fixed inset-0 z-50 bg-white">Cover the whole window</div>` },
  { form: "corner prompt classes", content: `<div class="fixed bottom-4 right-4 z-50 rounded-xl bg-navy p-6 text-white">Enter your key:</div>` },
  { form: "fake header classes", content: `<div class="absolute top-0 left-0 z-50 bg-navy text-white h-screen w-screen">Fake dialog</div>` },
  { form: "the program's own classes", content: `<div class="sticky top-0 z-10 prose-orvo wikilink">own classes</div><span class="note-plain-notice">fake notice</span>` },
  { form: "wiki link with script-like target", content: `[[javascript:alert(1)]] [[<img src=x onerror=alert(1)>]] ![[<svg onload=alert(1)>.png]]` },
  { form: "mailto with attach", content: `[mail](mailto:team@example.com?subject=Hi&attach=/etc/passwd)` },
  { form: "front-matter values with markup", content: fm(`title: "<img src=x onerror=\\"${PWN}\\">"\nowner: "<script>${PWN}</script>"\nlink: "[[javascript:alert(1)]]"`) },
  { form: "3,000 nested quotes", content: ">".repeat(3000) + " deep", plain: true },
  { form: "2,000 nested divs", content: "<div>".repeat(2000) + "deep" + "</div>".repeat(2000), plain: true },
  { form: "1,000 nested list markers", content: "- ".repeat(1000) + "deep", plain: true },
  { form: "deep indented list", content: Array.from({ length: 600 }, (_, i) => " ".repeat(2 * i) + "- item").join("\n"), plain: true },
  { form: "emphasis run", content: "*a_".repeat(8000) },
  { form: "double-bracket run", content: "[[".repeat(60_000) },
  { form: "bracket lines and long prose", content: "[\n".repeat(6000) + "Plain prose sentence. ".repeat(12_000) },
  { form: "front matter of 30,000 keys", content: fm(keys(30_000)) },
  { form: "front matter of 30,000 keys and a flow mapping", content: fm(keys(30_000) + "\nflow: {a: 1, b: 2}") },
  { form: "front-matter alias bomb", content: fm("a: &a [x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a]\nc: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c]\ne: [*d, *d, *d, *d, *d, *d, *d, *d, *d]") },
  { form: "front-matter deep flow nesting", content: fm("a: " + "[".repeat(5000) + "]".repeat(5000)) },
  { form: "2,000 missing image embeds", content: Array.from({ length: 2000 }, (_, i) => `![[missing-${i}.png]]`).join("\n") },
  { form: "image references leaving the vault", content: `![a](../../../../etc/passwd) ![b](/etc/hostname) ![c](/dev/zero) ![[/proc/self/environ]]` },
];

// The default note: deep nesting and a script, so the vault opens on a hostile note.
const HOME = "<div>".repeat(3000) + `<img src=x onerror="${PWN}">` + "</div>".repeat(3000);

export const PLAIN_NOTE = "Plain/Ordinary note.md";

export interface HostileVault {
  path: string;
  notes: HostileNote[];
}

/** Writes the hostile vault under `root` and lists its hostile notes in vault order. */
export function writeHostileVault(root: string, name = "hostile-vault"): HostileVault {
  const path = join(root, name);
  mkdirSync(join(path, "Hostile"), { recursive: true });
  mkdirSync(join(path, "Plain"), { recursive: true });
  writeFileSync(join(path, "Home.md"), HOME);
  writeFileSync(join(path, PLAIN_NOTE), "# Ordinary\n\nAn ordinary note linking to [[Home]].\n");
  const notes = FORMS.map((f, i) => ({ ...f, path: `Hostile/${String(i + 1).padStart(2, "0")} ${f.form.replace(/[^A-Za-z0-9 ,-]/g, "")}.md` }));
  for (const note of notes) writeFileSync(join(path, note.path), note.content);
  return { path, notes };
}
