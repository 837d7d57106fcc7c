import { installWindowDropGuard } from "./windowDropGuard";

function dispatch(target: EventTarget, type: string): Event {
  const event = new Event(type, { bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
}

it("keeps a file dropped outside every drop zone from replacing the app, until removed", () => {
  const remove = installWindowDropGuard(window);
  expect(dispatch(document.body, "dragover").defaultPrevented).toBe(true);
  expect(dispatch(document.body, "drop").defaultPrevented).toBe(true);
  remove();
  expect(dispatch(document.body, "drop").defaultPrevented).toBe(false);
});

it("still lets a drop zone see its own drop first", () => {
  const remove = installWindowDropGuard(window);
  const zone = document.createElement("div");
  document.body.append(zone);
  const seen = vi.fn();
  zone.addEventListener("drop", (event) => seen(event.defaultPrevented));
  dispatch(zone, "drop");
  expect(seen).toHaveBeenCalledWith(false);
  zone.remove();
  remove();
});
