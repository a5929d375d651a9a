// Scripts added to every page of the desktop window, ahead of the page's own.
#pragma once

namespace oq {

// The link opener's click script: a left click (no Meta or Alt) on a link whose
// target is another window, or any link clicked with Ctrl or Shift, is cancelled and
// its address handed to the link opener when its scheme is http, https, mailto or
// tel. Clicks the page already handled, and every other click, are left alone.
inline constexpr const char* kLinkOpenerScript = R"js((() => {
  if (window.__oqLinkOpener) return;
  Object.defineProperty(window, "__oqLinkOpener", { value: true });
  const openable = /^(https?|mailto|tel):/i;
  document.addEventListener("click", (e) => {
    if (e.defaultPrevented) return;
    const start = e.target instanceof Element ? e.target : e.target && e.target.parentElement;
    const link = start && start.closest("a[href]");
    if (!link) return;
    const target = (link.getAttribute("target") || "").toLowerCase();
    const newWindow = target !== "" && target !== "_self" && target !== "_parent" && target !== "_top";
    const plainLeft = e.button === 0 && !e.metaKey && !e.altKey;
    if (!((plainLeft && newWindow) || e.ctrlKey || e.shiftKey)) return;
    const raw = typeof link.href === "string" ? link.href : link.href.baseVal;
    let url;
    try { url = new URL(raw, document.baseURI).href; } catch { return; }
    if (!openable.test(url)) return;
    e.preventDefault();
    window.webkit.messageHandlers.oqShell.postMessage({ service: "open_url", args: { url } }).catch(() => {});
  });
})();)js";

// Undo and redo shortcuts (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y) for text fields: the web
// view answers copy, cut, paste and select-all itself but not these. A key the page
// handled itself (an editor with its own history calls preventDefault) is left alone;
// the check runs once the event has been through every listener.
inline constexpr const char* kUndoShortcutsScript = R"js((() => {
  if (window.__oqUndoKeys) return;
  Object.defineProperty(window, "__oqUndoKeys", { value: true });
  window.addEventListener("keydown", (e) => {
    if (!e.ctrlKey || e.altKey || e.metaKey) return;
    const key = e.code === "KeyZ" || e.key === "z" || e.key === "Z" ? "z" : e.code === "KeyY" || e.key === "y" ? "y" : "";
    if (!key) return;
    const command = key === "y" || e.shiftKey ? "redo" : "undo";
    setTimeout(() => {
      if (!e.defaultPrevented) document.execCommand(command);
    }, 0);
  });
})();)js";

// Drag regions: the page marks its header bars and the sidebar's top strip with
// `data-drag-region`. A primary press there, outside any control, moves the window
// (start_drag); the second press of a double click maximises or restores it
// (toggle_maximize). The press is taken from the page (no text selection, the focus
// stays where it was); presses the page handled itself are left alone.
inline constexpr const char* kDragRegionScript = R"js((() => {
  if (window.__oqDragRegions) return;
  Object.defineProperty(window, "__oqDragRegions", { value: true });
  const controls = 'button, a, input, textarea, select, [role="button"], [contenteditable]';
  document.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || e.defaultPrevented) return;
    const start = e.target instanceof Element ? e.target : e.target && e.target.parentElement;
    if (!start || !start.closest("[data-drag-region]") || start.closest(controls)) return;
    e.preventDefault();
    const service = e.detail === 2 ? "toggle_maximize" : "start_drag";
    window.webkit.messageHandlers.oqShell.postMessage({ service, args: {} }).catch(() => {});
  });
})();)js";

// Added only where the window draws without compositing (no graphics device): tells the
// page it is drawn in software, which the web view's own graphics answers hide (its
// drawing context names a graphics processor either way). The page then leaves out
// what software must redraw at a high cost (ui/kit/gpu.ts).
inline constexpr const char* kSoftwarePaintScript = R"js((() => {
  Object.defineProperty(window, "__oqSoftwarePaint", { value: true });
})();)js";

}  // namespace oq
