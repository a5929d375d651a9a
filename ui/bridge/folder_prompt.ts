// In-page folder prompt for browser mode, where the page has no native folder dialog:
// a small modal that asks for an absolute path. Plain DOM and inline styles, so it works
// before (and without) the interface's own components and style sheet.

const NAVY = "#091432";
const GOLD = "#facc15";
const SLATE_BORDER = "#cbd5e1";
const SLATE_TEXT = "#475569";

type Styles = Partial<Record<string, string>>;

function make<K extends keyof HTMLElementTagNameMap>(
  doc: Document,
  tag: K,
  style: Styles,
  attrs: Record<string, string> = {},
): HTMLElementTagNameMap[K] {
  const el = doc.createElement(tag);
  Object.assign(el.style, style);
  for (const [name, value] of Object.entries(attrs)) el.setAttribute(name, value);
  return el;
}

// The prompt on screen, if any; a new prompt settles it as cancelled.
let cancelOpenPrompt: (() => void) | null = null;

// Resolves with the trimmed path, or null when cancelled or left empty.
export function promptForFolder(title: string, doc: Document = document): Promise<string | null> {
  cancelOpenPrompt?.();

  return new Promise((resolve) => {
    const previousFocus = doc.activeElement as HTMLElement | null;
    const headingId = "folder-prompt-title";

    const overlay = make(
      doc,
      "div",
      {
        position: "fixed",
        inset: "0",
        zIndex: "2147483647",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        background: "rgba(9, 20, 50, 0.55)",
        fontFamily: "Inter, system-ui, -apple-system, 'Segoe UI', sans-serif",
      },
      { "data-testid": "folder-prompt", role: "dialog", "aria-modal": "true", "aria-labelledby": headingId },
    );

    const panel = make(doc, "div", {
      width: "min(440px, calc(100vw - 32px))",
      background: "#ffffff",
      borderRadius: "12px",
      borderTop: `4px solid ${GOLD}`,
      boxShadow: "0 20px 50px rgba(9, 20, 50, 0.35)",
      padding: "20px 22px",
      boxSizing: "border-box",
    });

    const heading = make(
      doc,
      "h2",
      { margin: "0 0 12px", fontSize: "16px", fontWeight: "600", color: NAVY },
      { id: headingId },
    );
    heading.textContent = title;

    const input = make(
      doc,
      "input",
      {
        width: "100%",
        boxSizing: "border-box",
        padding: "8px 10px",
        fontSize: "14px",
        color: "#0f172a",
        border: `1px solid ${SLATE_BORDER}`,
        borderRadius: "8px",
        outlineColor: GOLD,
      },
      {
        "data-testid": "folder-prompt-input",
        type: "text",
        placeholder: "/home/you/Notes",
        "aria-label": "Absolute folder path",
        autocomplete: "off",
        spellcheck: "false",
      },
    );

    const buttons = make(doc, "div", {
      display: "flex",
      justifyContent: "flex-end",
      gap: "8px",
      marginTop: "16px",
    });
    const buttonBase: Styles = {
      padding: "7px 14px",
      fontSize: "14px",
      fontWeight: "500",
      borderRadius: "8px",
      cursor: "pointer",
    };
    const cancel = make(
      doc,
      "button",
      { ...buttonBase, background: "#ffffff", color: SLATE_TEXT, border: `1px solid ${SLATE_BORDER}` },
      { "data-testid": "folder-prompt-cancel", type: "button" },
    );
    cancel.textContent = "Cancel";
    const ok = make(
      doc,
      "button",
      { ...buttonBase, background: GOLD, color: NAVY, border: `1px solid ${GOLD}`, fontWeight: "600" },
      { "data-testid": "folder-prompt-ok", type: "button" },
    );
    ok.textContent = "Open";

    buttons.append(cancel, ok);
    panel.append(heading, input, buttons);
    overlay.append(panel);

    let settled = false;
    const finish = (value: string | null) => {
      if (settled) return;
      settled = true;
      if (cancelOpenPrompt === cancelThis) cancelOpenPrompt = null;
      overlay.remove();
      if (previousFocus && previousFocus.isConnected) previousFocus.focus();
      resolve(value);
    };
    const submit = () => {
      const path = input.value.trim();
      finish(path === "" ? null : path);
    };
    const cancelThis = () => finish(null);

    ok.addEventListener("click", submit);
    cancel.addEventListener("click", cancelThis);
    overlay.addEventListener("mousedown", (event) => {
      if (event.target === overlay) cancelThis();
    });
    overlay.addEventListener("keydown", (event) => {
      if (event.key === "Escape") {
        event.preventDefault();
        cancelThis();
      } else if (event.key === "Enter" && event.target === input && !event.isComposing) {
        event.preventDefault();
        submit();
      }
    });

    cancelOpenPrompt = cancelThis;
    doc.body.append(overlay);
    input.focus();
  });
}
