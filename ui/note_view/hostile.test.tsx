// Notes are outside input: whatever HTML or links a collaborator commits, the rendered
// body must not run code, attach handlers, embed other documents or navigate the window.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/react";
import { NoteBody } from "./NoteBody";
import { VAULT } from "./test_notes";

const { openExternal, readAsset } = vi.hoisted(() => ({
  openExternal: vi.fn(),
  readAsset: vi.fn(),
}));
vi.mock("../bridge/invoke", () => ({ openExternal }));
vi.mock("../bridge/commands", () => ({ commandApi: { readAsset } }));

// Handlers and scripts run in the document's own global, so the flag lives in the DOM.
const PWN = "document.documentElement.setAttribute('data-pwned','yes')";
const pwned = () => document.documentElement.getAttribute("data-pwned");

const HOSTILE: [string, string][] = [
  ["script", `<script>${PWN}</script>`],
  ["script in Markdown paragraph", `Hello <script>${PWN}</script> world`],
  ["img onerror", `<img src=x onerror="${PWN}">`],
  ["onclick on formatting", `<b onclick="${PWN}">bold</b> <div onmouseover="${PWN}" class="x">d</div>`],
  ["details ontoggle", `<details open ontoggle="${PWN}"><summary>s</summary>t</details>`],
  ["iframe srcdoc", `<iframe srcdoc="<script>parent.${PWN}</script>"></iframe>`],
  ["iframe javascript src", `<iframe src="javascript:${PWN}"></iframe>`],
  ["svg onload", `<svg onload="${PWN}"><circle r="5"/></svg>`],
  ["svg script and animate", `<svg><script>${PWN}</script><a xlink:href="javascript:${PWN}"><animate attributeName="href" to="javascript:${PWN}"/>x</a></svg>`],
  ["math tricks", `<math><mtext><table><mglyph><style><img src=x onerror="${PWN}"></style></mglyph></table></mtext><maction actiontype="statusline" xlink:href="javascript:${PWN}">m</maction></math>`],
  ["javascript: Markdown link", `[click](javascript:${PWN})`],
  ["javascript: autolink", `<javascript:${PWN}>`],
  ["anchor with javascript:", `<a href="javascript:${PWN}">a</a>`],
  ["entity-encoded javascript:", `<a href="&#106;avascript:${PWN}">e1</a> <a href="&#x6A;&#x61;vascript&colon;${PWN}">e2</a> [e3](&#106;avascript:${PWN})`],
  ["scheme with tab and case", `<a href="java\tscript:${PWN}">t</a> <a href=" JAVASCRIPT:${PWN}">u</a>`],
  ["vbscript and data links", `<a href="vbscript:msgbox(1)">v</a> [d](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)`],
  ["meta refresh", `<meta http-equiv="refresh" content="0;url=https://evil.example">`],
  ["base href", `<base href="https://evil.example/">[rel](page.html)`],
  ["form", `<form action="https://evil.example" method="post"><input name="q" value="x"><button formaction="javascript:${PWN}">Go</button></form>`],
  ["object", `<object data="javascript:${PWN}" type="text/html"></object>`],
  ["embed", `<embed src="javascript:${PWN}">`],
  ["style element and attribute", `<style>body{background:url("javascript:${PWN}")}</style><p style="background:url(javascript:alert(1))">p</p>`],
  ["link rel import", `<link rel="import" href="https://evil.example/x.html"><link rel="stylesheet" href="https://evil.example/x.css">`],
  ["image with javascript src", `![x](javascript:${PWN}) <img src="javascript:${PWN}">`],
  ["clobbering names", `<img name="getElementById"><a id="__pwned" name="__pwned">n</a><form id="root"></form>`],
  ["noscript and template", `<noscript><img src=x onerror="${PWN}"></noscript><template><script>${PWN}</script></template>`],
];

const FORBIDDEN = "script,style,iframe,frame,frameset,object,embed,applet,form,base,meta,link,svg,math,template,noscript,button,textarea,select";
const URL_ATTRIBUTES = ["href", "src", "action", "formaction", "data", "xlink:href", "srcdoc", "style"];
const SAFE_URL = /^(?:https?:|mailto:|tel:|wiki:|asset:|data:image\/|#|[^:]*$)/;

beforeEach(() => {
  document.documentElement.removeAttribute("data-pwned");
  openExternal.mockReset().mockResolvedValue(undefined);
  readAsset.mockReset().mockRejectedValue(new Error("asset not found"));
});
afterEach(cleanup);

describe("hostile note bodies", () => {
  it("the test environment runs inline handlers and scripts, so the checks below can fail", () => {
    const probe = document.createElement("div");
    probe.innerHTML = `<b onclick="${PWN}">x</b>`;
    document.body.append(probe);
    probe.querySelector("b")!.click();
    expect(pwned()).toBe("yes");
    document.documentElement.removeAttribute("data-pwned");
    const script = document.createElement("script");
    script.textContent = PWN;
    document.body.append(script);
    expect(pwned()).toBe("yes");
    probe.remove();
    script.remove();
  });

  it.each(HOSTILE)("%s stays inert", async (_name, body) => {
    const { container } = render(
      <NoteBody body={body} vaultPath={VAULT} linkIndex={new Map()} onOpenNote={vi.fn()} />,
    );
    const root = container.querySelector(".prose-orvo")!;
    const all = [...root.querySelectorAll("*")];

    expect(root.querySelectorAll(FORBIDDEN)).toHaveLength(0);
    for (const input of root.querySelectorAll<HTMLInputElement>("input")) {
      expect([input.type, input.disabled]).toEqual(["checkbox", true]);
    }
    for (const el of all) {
      for (const attr of el.getAttributeNames()) {
        expect(attr.startsWith("on"), `${el.tagName} ${attr}`).toBe(false);
        if (URL_ATTRIBUTES.includes(attr)) {
          expect(el.getAttribute(attr)!.trim(), `${el.tagName} ${attr}`).toMatch(SAFE_URL);
        }
      }
      if (el.id) expect(el.id, "ids from the note are prefixed").toMatch(/^user-content-/);
      if (el.getAttribute("name")) expect(el.getAttribute("name")).toMatch(/^user-content-/);
    }

    // Interact with everything the note drew: nothing runs, nothing but safe URLs
    // reaches the opener, and the window never navigates (every click is cancelled).
    for (const el of all) {
      fireEvent.mouseOver(el);
      const click = new MouseEvent("click", { bubbles: true, cancelable: true });
      el.dispatchEvent(click);
      if (el.closest("a")) expect(click.defaultPrevented, "link click cancelled").toBe(true);
    }
    await new Promise((r) => setTimeout(r, 0));
    expect(pwned()).toBeNull();
    for (const [url] of openExternal.mock.calls) expect(url).toMatch(/^(?:https?:|mailto:|tel:|[^:]*$)/);
    expect(document.querySelector("base, meta[http-equiv]")).toBeNull();
    expect(window.location.href).toBe("http://localhost:3000/");
  });

  it("hands only safe destinations to the opener", () => {
    const body = [
      "[ok](https://example.com/ok)",
      `<a href="javascript:${PWN}">js</a>`,
      `<a href="&#106;avascript:${PWN}">enc</a>`,
      "[data](data:text/html,hi)",
      "[vb](vbscript:x)",
      "[file](file:///etc/passwd)",
      "[mail](mailto:team@example.com)",
    ].join(" ");
    const { container } = render(
      <NoteBody body={body} vaultPath={VAULT} linkIndex={new Map()} onOpenNote={vi.fn()} />,
    );
    container.querySelectorAll("a").forEach((a) => fireEvent.click(a));
    expect(openExternal.mock.calls.map((c) => c[0])).toEqual([
      "https://example.com/ok",
      "mailto:team@example.com",
    ]);
  });
});
