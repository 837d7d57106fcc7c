import { Component, type ErrorInfo, type ReactNode } from "react";

interface RouteErrorBoundaryProps {
  children?: ReactNode;
}

interface RouteErrorBoundaryState {
  error: Error | null;
}

function asError(value: unknown): Error {
  return value instanceof Error ? value : new Error(String(value));
}

/** Keeps a page's render failure inside the page container, with a way to try again. */
export class RouteErrorBoundary extends Component<RouteErrorBoundaryProps, RouteErrorBoundaryState> {
  override state: RouteErrorBoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): RouteErrorBoundaryState {
    return { error: asError(error) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("Route render failed", error, info.componentStack);
  }

  private readonly retry = () => this.setState({ error: null });

  override render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="flex h-full w-full items-center justify-center bg-zinc-950 p-8">
        <div role="alert" className="w-full max-w-xl rounded-2xl border border-red-500/20 bg-red-500/5 p-6">
          <p className="text-xs tracking-[0.2em] text-red-300 uppercase">View recovered safely</p>
          <h2 className="mt-2 text-lg font-semibold text-zinc-100">This view hit a render error.</h2>
          <p className="mt-2 text-sm text-zinc-400">
            The app stayed alive instead of collapsing to a black screen. This usually means the UI received older
            settings or runtime data than the current build expected.
          </p>
          <pre className="mt-4 max-h-40 overflow-auto rounded-lg border border-zinc-800 bg-black/40 p-3 text-xs whitespace-pre-wrap text-red-200">
            {error.message}
          </pre>
          <button type="button" className="btn-primary mt-4" onClick={this.retry}>
            Try again
          </button>
        </div>
      </div>
    );
  }
}
