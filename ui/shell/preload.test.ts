// @vitest-environment node
import { expect, it } from "vitest";
import { preloadWhenIdle } from "./preload";

// A preload can outlive its page: a chunk's fetch settles after the window (or a test's
// page) is gone. With no window left, the next step is dropped instead of throwing.
it("does nothing, and throws nothing, where there is no window", () => {
  expect(typeof window).toBe("undefined");
  expect(() => preloadWhenIdle()).not.toThrow();
});
