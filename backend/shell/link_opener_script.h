// The script added to every page of the desktop window: a left click (no Meta or
// Alt) on a link whose target is another window, or any link clicked with Ctrl or
// Shift, is cancelled and its address handed to the link opener when its scheme is
// http, https, mailto or tel. Clicks the page already handled, and every other
// click, are left alone.
#pragma once

namespace oq {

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

}  // namespace oq
