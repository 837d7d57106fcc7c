import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { BrowserRouter, MemoryRouter, useLocation } from "react-router";
import { SecurityContext, SideNav, type SecurityContextValue } from "../frame";
import { AppRouter, AppRoutes, type PageRoute } from "./App";
import { NAV_GROUPS, PAGES } from "./pages";

const nothing = async () => {};
function security(overrides: Partial<SecurityContextValue> = {}): SecurityContextValue {
  return {
    status: { enabled: false, unlocked: false, session_valid: false },
    loading: false,
    busy: false,
    error: null,
    activeSession: false,
    refresh: nothing,
    enroll: nothing,
    unlock: nothing,
    lock: nothing,
    saveAutoLock: nothing,
    ...overrides,
  };
}

function renderNav(path: string, value: SecurityContextValue = security()) {
  return render(
    <SecurityContext.Provider value={value}>
      <MemoryRouter initialEntries={[path]}>
        <SideNav groups={NAV_GROUPS} />
      </MemoryRouter>
    </SecurityContext.Provider>,
  );
}

function setWidth(width: number) {
  Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
}

beforeEach(() => {
  localStorage.clear();
  setWidth(1280);
});

describe("SideNav", () => {
  it.each([
    [null, 1449, "1"],
    [null, 1450, "0"],
    ["0", 900, "0"],
    ["true", 1600, "0"],
  ])("with %j stored at %i px stores %j after the first draw", (stored, width, written) => {
    if (stored !== null) localStorage.setItem("velmora.nav.collapsed", stored);
    setWidth(width);
    renderNav("/");
    expect(localStorage.getItem("velmora.nav.collapsed")).toBe(written);
  });

  it("collapsed, hides the labels and gives each link its label as tooltip; the toggle expands it", async () => {
    localStorage.setItem("velmora.nav.collapsed", "1");
    renderNav("/files");
    expect(screen.queryByText("Stable")).toBeNull();
    expect(screen.queryByText("v1.0.0")).toBeNull();
    expect(screen.getByRole("link", { name: "Files" })).toHaveAttribute("title", "Files");
    expect(screen.getByAltText("VELM0.RA")).toBeInTheDocument();

    await userEvent.click(screen.getByRole("button", { name: "Expand navigation" }));
    expect(localStorage.getItem("velmora.nav.collapsed")).toBe("0");
    expect(screen.getByText("Stable")).toBeInTheDocument();
    expect(screen.getByText("Files").closest("a")).not.toHaveAttribute("title");
    expect(screen.getByRole("button", { name: "Collapse navigation" })).toBeInTheDocument();
  });

  it.each([
    ["/", "Dashboard"],
    ["/explorer?path=%2Fa%2Fb", "Explorer"],
    ["/files/inner", "Files"],
  ])("on %s marks only %s as active", (path, label) => {
    localStorage.setItem("velmora.nav.collapsed", "0");
    renderNav(path);
    const active = screen.getAllByRole("link").filter((link) => link.getAttribute("aria-current") === "page");
    expect(active.map((link) => link.textContent)).toEqual([label]);
  });

  it("shows only the version lines and no lock while the vault is off", () => {
    localStorage.setItem("velmora.nav.collapsed", "0");
    renderNav("/");
    expect(screen.getByText("v1.0.0")).toBeInTheDocument();
    expect(screen.getByText("Stable channel")).toBeInTheDocument();
    expect(screen.queryByText("Vault open")).toBeNull();
    expect(screen.queryByTitle("Lock vault")).toBeNull();
  });

  it("offers the lock while the session is active, disabled while busy", async () => {
    localStorage.setItem("velmora.nav.collapsed", "0");
    const lock = vi.fn(nothing);
    const open = { status: { enabled: true, unlocked: true, session_valid: true }, activeSession: true, lock };
    const { unmount } = renderNav("/", security(open));
    expect(screen.getByText("Vault open")).toBeInTheDocument();
    await userEvent.click(screen.getByTitle("Lock vault"));
    expect(lock).toHaveBeenCalledTimes(1);
    unmount();
    renderNav("/", security({ ...open, busy: true }));
    expect(screen.getByTitle("Lock vault")).toBeDisabled();
  });
});

describe("routes", () => {
  function Where() {
    const location = useLocation();
    return <output data-testid="where">{location.pathname + location.search}</output>;
  }

  function renderAt(path: string, pages: readonly PageRoute[] = PAGES) {
    return render(
      <SecurityContext.Provider value={security()}>
        <MemoryRouter initialEntries={["/settings", path]} initialIndex={1}>
          <AppRoutes pages={pages} />
          <Where />
        </MemoryRouter>
      </SecurityContext.Provider>,
    );
  }

  // Stand-ins that name their route keep the pages' own work out of these tests.
  const STAND_INS = PAGES.map(({ path }) => ({ path, component: () => <h1>{`page ${path}`}</h1> }));

  it.each(PAGES.map(({ path }) => path))("%s shows its own page inside the shell", (path) => {
    renderAt(`${path}?q=1`, STAND_INS);
    expect(screen.getByRole("button", { name: "Close window" })).toBeInTheDocument();
    expect(within(screen.getByRole("main")).getByRole("heading")).toHaveTextContent(`page ${path}`);
  });

  it.each(["/lab", "/lab/x", "/lab/x/y"])("%s leads to the Dashboard", (path) => {
    renderAt(path);
    expect(screen.getByTestId("where")).toHaveTextContent(/^\/$/);
    expect(within(screen.getByRole("main")).getByRole("heading", { name: "Dashboard" })).toBeInTheDocument();
  });

  it("draws no shell for a path that matches no route", () => {
    renderAt("/nowhere");
    expect(screen.queryByRole("button", { name: "Close window" })).toBeNull();
    expect(screen.queryByRole("main")).toBeNull();
  });

  it("keeps a page's render failure inside the page, and Try again renders it anew", async () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    let broken = true;
    function Fragile() {
      if (broken) throw new Error("settings.theme is undefined");
      return <h1>Fragile page</h1>;
    }
    renderAt("/files", [{ path: "/files", component: Fragile }]);
    expect(screen.getByText("View recovered safely")).toBeInTheDocument();
    expect(screen.getByText("This view hit a render error.")).toBeInTheDocument();
    expect(screen.getByText("settings.theme is undefined")).toBeInTheDocument();
    expect(screen.getByRole("navigation", { name: "Main navigation" })).toBeInTheDocument();
    expect(spy).toHaveBeenCalledWith("Route render failed", expect.any(Error), expect.any(String));

    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByText("View recovered safely")).toBeInTheDocument();
    broken = false;
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByRole("heading", { name: "Fragile page" })).toBeInTheDocument();
    spy.mockRestore();
  });

  it("follows a route pushed by the host with a pop-state event", () => {
    window.history.replaceState({}, "", "/");
    function Router() {
      const [value] = useState(security());
      return (
        <SecurityContext.Provider value={value}>
          <BrowserRouter>
            <AppRoutes />
          </BrowserRouter>
        </SecurityContext.Provider>
      );
    }
    render(<Router />);
    expect(within(screen.getByRole("main")).getByRole("heading", { name: "Dashboard" })).toBeInTheDocument();
    act(() => {
      window.history.pushState({}, "", "/files");
      window.dispatchEvent(new PopStateEvent("popstate"));
    });
    expect(within(screen.getByRole("main")).getByRole("heading", { name: "Files" })).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "Files" })).toHaveAttribute("aria-current", "page");
  });
});

describe("floating components", () => {
  function Bubble() {
    const { pathname } = useLocation();
    return <aside aria-label="bubble">{`floating on ${pathname}`}</aside>;
  }
  function Broken(): never {
    throw new Error("page failed");
  }

  function renderRouterAt(path: string) {
    window.history.replaceState({}, "", path);
    return render(
      <SecurityContext.Provider value={security()}>
        <AppRouter pages={[{ path: "/files", component: Broken }]} floating={[Bubble]} />
      </SecurityContext.Provider>,
    );
  }

  it("float over a path that matches no route and over a page that failed, following the router", () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    const { unmount } = renderRouterAt("/no/such/page");
    expect(screen.getByRole("complementary", { name: "bubble" })).toHaveTextContent("floating on /no/such/page");
    expect(screen.queryByRole("main")).toBeNull();
    unmount();

    renderRouterAt("/files");
    expect(screen.getByText("View recovered safely")).toBeInTheDocument();
    expect(screen.getByRole("complementary", { name: "bubble" })).toHaveTextContent("floating on /files");
    spy.mockRestore();
  });
});
