import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { NoteImage } from "./NoteImage";

const { readAsset } = vi.hoisted(() => ({ readAsset: vi.fn() }));
vi.mock("../bridge/commands", () => ({ commandApi: { readAsset } }));

// Asset loads the test settles by hand, in any order.
function deferredAssets() {
  const pending: { target: string; resolve: (v: string) => void; reject: (e: Error) => void }[] = [];
  readAsset.mockImplementation(
    (_vault: string, target: string) =>
      new Promise<string>((resolve, reject) => pending.push({ target, resolve, reject })),
  );
  return pending;
}

beforeEach(() => {
  readAsset.mockReset();
});
afterEach(cleanup);

const placeholder = (c: HTMLElement) => c.querySelector(".note-image-placeholder")?.textContent ?? null;

describe("NoteImage", () => {
  it.each([
    ["https://example.com/a.png"],
    ["http://example.com/a.png"],
    ["data:image/png;base64,AAAA"],
  ])("shows %s directly without a backend call", (src) => {
    const { container } = render(<NoteImage src={src} alt="pic" vaultPath="/v" />);
    expect(container.querySelector("img")?.getAttribute("src")).toBe(src);
    expect(readAsset).not.toHaveBeenCalled();
  });

  it.each([
    ["asset:my%20logo.png", "my logo.png"],
    ["asset:%E2%9C%93.png", "✓.png"],
    ["asset:bad%E0.png", "bad%E0.png"],
    ["img/a b.png", "img/a b.png"],
    ["img/a%20b.png", "img/a%20b.png"],
  ])("loads %s through the vault as %s", async (src, target) => {
    readAsset.mockResolvedValue("data:image/png;base64,QQ==");
    const { container } = render(<NoteImage src={src} alt="pic" vaultPath="/v" />);
    expect(placeholder(container)).toBe("🖼 pic");
    await vi.waitFor(() => expect(container.querySelector("img")).not.toBeNull());
    expect(readAsset).toHaveBeenCalledExactlyOnceWith("/v", target);
    expect(container.querySelector("img")!.getAttribute("src")).toBe("data:image/png;base64,QQ==");
  });

  it("keeps the placeholder when the load fails or there is no source", async () => {
    readAsset.mockRejectedValue(new Error("asset not found: x.png"));
    const failed = render(<NoteImage src="x.png" vaultPath="/v" />);
    const none = render(<NoteImage vaultPath="/v" alt="chart" />);
    await act(async () => {});
    expect(placeholder(failed.container)).toBe("🖼 image unavailable");
    expect(placeholder(none.container)).toBe("🖼 chart");
    expect(readAsset).toHaveBeenCalledTimes(1);
  });

  it("discards a load that finishes after the source changed", async () => {
    const pending = deferredAssets();
    const { container, rerender } = render(<NoteImage src="old.png" vaultPath="/v" />);
    rerender(<NoteImage src="new.png" vaultPath="/v" />);
    expect(pending.map((p) => p.target)).toEqual(["old.png", "new.png"]);
    await act(async () => pending[0].resolve("data:old"));
    expect(container.querySelector("img")).toBeNull();
    await act(async () => pending[1].resolve("data:new"));
    expect(container.querySelector("img")?.getAttribute("src")).toBe("data:new");
  });

  it("reloads for another vault and never shows the old vault's picture", async () => {
    const pending = deferredAssets();
    const { container, rerender } = render(<NoteImage src="logo.png" vaultPath="/a" />);
    await act(async () => pending[0].resolve("data:a"));
    expect(container.querySelector("img")?.getAttribute("src")).toBe("data:a");
    rerender(<NoteImage src="logo.png" vaultPath="/b" />);
    expect(container.querySelector("img")).toBeNull();
    expect(readAsset).toHaveBeenLastCalledWith("/b", "logo.png");
    await act(async () => pending[1].resolve("data:b"));
    expect(container.querySelector("img")?.getAttribute("src")).toBe("data:b");
  });

  it("ignores an earlier load of the same source that finishes last", async () => {
    const pending = deferredAssets();
    const { container, rerender } = render(<NoteImage src="a.png" vaultPath="/v" />);
    rerender(<NoteImage src="b.png" vaultPath="/v" />);
    rerender(<NoteImage src="a.png" vaultPath="/v" />);
    expect(pending.map((p) => p.target)).toEqual(["a.png", "b.png", "a.png"]);
    await act(async () => pending[2].resolve("data:fresh"));
    await act(async () => pending[0].resolve("data:stale"));
    await act(async () => pending[1].resolve("data:b"));
    expect(container.querySelector("img")?.getAttribute("src")).toBe("data:fresh");
  });
});
