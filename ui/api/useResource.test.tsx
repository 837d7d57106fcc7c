import { act, renderHook, waitFor } from "@testing-library/react";
import { useResource } from "./useResource";

interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (error: unknown) => void;
}

function deferred<T>(): Deferred<T> {
  let resolve: (value: T) => void = () => undefined;
  let reject: (error: unknown) => void = () => undefined;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("useResource", () => {
  it("starts loading, then gives the data", async () => {
    const { result } = renderHook(() => useResource(() => Promise.resolve(["a"])));
    expect(result.current).toMatchObject({ data: null, loading: true, error: null });
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current).toMatchObject({ data: ["a"], error: null });
  });

  it("gives the failure's message and drops the data held", async () => {
    let fail = false;
    const { result } = renderHook(() =>
      useResource(() => (fail ? Promise.reject(new Error("500: boom")) : Promise.resolve(1))),
    );
    await waitFor(() => expect(result.current.data).toBe(1));
    fail = true;
    await act(() => result.current.refetch());
    expect(result.current).toMatchObject({ data: null, loading: false, error: "500: boom" });
  });

  it("keeps the old data while a refetch loads, and refetch stays the same function", async () => {
    const runs: Array<Deferred<string>> = [];
    const { result } = renderHook(() =>
      useResource(() => {
        const run = deferred<string>();
        runs.push(run);
        return run.promise;
      }),
    );
    const firstRefetch = result.current.refetch;
    await act(async () => runs[0].resolve("old"));
    let settled: Promise<void> = Promise.resolve();
    act(() => {
      settled = result.current.refetch();
    });
    expect(result.current).toMatchObject({ data: "old", loading: true, error: null });
    await act(async () => {
      runs[1].resolve("new");
      await settled;
    });
    expect(result.current).toMatchObject({ data: "new", loading: false });
    expect(result.current.refetch).toBe(firstRefetch);
  });

  it("shows the newest run's result and drops a superseded run's late answer", async () => {
    const runs = new Map<string, Deferred<string>>();
    const { result, rerender } = renderHook(
      ({ id }) =>
        useResource(() => {
          const run = deferred<string>();
          runs.set(id, run);
          return run.promise;
        }, [id]),
      { initialProps: { id: "first" } },
    );
    rerender({ id: "second" });
    await act(async () => runs.get("second")?.resolve("second data"));
    expect(result.current).toMatchObject({ data: "second data", loading: false });
    await act(async () => runs.get("first")?.resolve("first data"));
    expect(result.current.data).toBe("second data");
    await act(async () => runs.get("first")?.reject(new Error("late")));
    expect(result.current.error).toBeNull();
  });

  it("stays loading until the newest run ends, even when an older one ends first", async () => {
    const runs: Array<Deferred<number>> = [];
    const { result } = renderHook(() =>
      useResource(() => {
        const run = deferred<number>();
        runs.push(run);
        return run.promise;
      }),
    );
    act(() => void result.current.refetch());
    await act(async () => runs[0].resolve(1));
    expect(result.current).toMatchObject({ data: null, loading: true });
    await act(async () => runs[1].resolve(2));
    expect(result.current).toMatchObject({ data: 2, loading: false });
  });

  it("has refetch settle without rejecting once its own run has ended, also on failure", async () => {
    const run = deferred<string>();
    let calls = 0;
    const { result } = renderHook(() => useResource(() => (++calls === 1 ? Promise.resolve("x") : run.promise)));
    await waitFor(() => expect(result.current.loading).toBe(false));
    let ended = false;
    let completion: Promise<void> = Promise.resolve();
    act(() => {
      completion = result.current.refetch().then(() => {
        ended = true;
      });
    });
    await Promise.resolve();
    expect(ended).toBe(false);
    await act(async () => {
      run.reject(new Error("offline"));
      await completion;
    });
    expect(ended).toBe(true);
    expect(result.current.error).toBe("offline");
  });

  it("runs the latest loader given and reruns only when a dependency changes", async () => {
    const seen: string[] = [];
    const { result, rerender } = renderHook(
      ({ name, dep }) =>
        useResource(() => {
          seen.push(name);
          return Promise.resolve(name);
        }, [dep]),
      { initialProps: { name: "a", dep: 1 } },
    );
    await waitFor(() => expect(result.current.data).toBe("a"));
    rerender({ name: "b", dep: 1 });
    expect(seen).toEqual(["a"]);
    await act(() => result.current.refetch());
    expect(result.current.data).toBe("b");
    rerender({ name: "c", dep: 2 });
    await waitFor(() => expect(result.current.data).toBe("c"));
    expect(seen).toEqual(["a", "b", "c"]);
  });

  it("changes nothing after unmount", async () => {
    const run = deferred<string>();
    const { result, unmount } = renderHook(() => useResource(() => run.promise));
    const before = result.current;
    unmount();
    await act(async () => run.resolve("late"));
    expect(result.current).toBe(before);
  });
});
