import type { Page, Request } from "playwright-core";

const isSettings = (request: Request, method: string) =>
  request.method() === method && new URL(request.url()).pathname === "/api/settings";

/**
 * Resolves once the Settings page has had `puts` answers to its PUT /api/settings and then the
 * answer to the read it starts after the last of them: the page has taken its save's result.
 * Call it before the step that saves. A PUT the server refuses is followed by no read; wait for
 * that answer with `page.waitForResponse` instead.
 */
export function waitForSettingsSave(page: Page, { puts = 1, timeout = 30_000 } = {}): Promise<void> {
  return new Promise((done, fail) => {
    let answered = 0;
    let read: Request | null = null;
    const stop = () => {
      clearTimeout(timer);
      page.off("requestfinished", onFinished);
      page.off("request", onRequest);
    };
    const onFinished = (request: Request) => {
      if (isSettings(request, "PUT")) answered += 1;
      else if (request === read) {
        stop();
        done();
      }
    };
    const onRequest = (request: Request) => {
      if (read === null && answered >= puts && isSettings(request, "GET")) read = request;
    };
    const timer = setTimeout(() => {
      stop();
      fail(new Error(`The page did not read the settings after ${puts} answered save(s) (${answered} seen).`));
    }, timeout);
    page.on("requestfinished", onFinished);
    page.on("request", onRequest);
  });
}
