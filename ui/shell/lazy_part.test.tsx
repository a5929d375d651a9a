import { describe, expect, it } from "vitest";
import { act, Suspense } from "react";
import { render, screen } from "@testing-library/react";
import { lazyPart } from "./lazy_part";

function Hello({ name }: { name: string }) {
  return <p>Hello {name}</p>;
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("lazyPart", () => {
  it("shows the fallback until its chunk arrives, then draws at once on later renders", async () => {
    const chunk = deferred<typeof Hello>();
    let loads = 0;
    const Part = lazyPart("Hello", () => {
      loads += 1;
      return chunk.promise;
    });
    let first!: ReturnType<typeof render>;
    await act(async () => {
      first = render(
        <Suspense fallback={<p>waiting</p>}>
          <Part name="Ada" />
        </Suspense>,
      );
    });
    expect(screen.getByText("waiting")).toBeTruthy();
    await act(async () => {
      chunk.resolve(Hello);
      await chunk.promise;
    });
    expect(screen.getByText("Hello Ada")).toBeTruthy();
    first.unmount();

    render(
      <Suspense fallback={<p>waiting</p>}>
        <Part name="Bo" />
      </Suspense>,
    );
    expect(screen.getByText("Hello Bo")).toBeTruthy();
    expect(screen.queryByText("waiting")).toBeNull();
    expect(loads).toBe(1);
  });

  it("tries a failed load again", async () => {
    const attempts = [deferred<typeof Hello>(), deferred<typeof Hello>()];
    let n = 0;
    const Part = lazyPart("Hello", () => attempts[n++].promise);
    const failed = Part.preload();
    attempts[0].reject(new Error("chunk missing"));
    await expect(failed).rejects.toThrow("chunk missing");
    const again = Part.preload();
    attempts[1].resolve(Hello);
    await expect(again).resolves.toBe(Hello);
    expect(n).toBe(2);
  });
});
