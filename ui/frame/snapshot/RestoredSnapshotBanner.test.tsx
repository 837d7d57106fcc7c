import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { RestoredSnapshotBanner } from "./RestoredSnapshotBanner";

describe("RestoredSnapshotBanner", () => {
  it("renders nothing without meta", () => {
    const { container } = render(<RestoredSnapshotBanner meta={null} onRefresh={() => {}} onClear={() => {}} />);
    expect(container).toBeEmptyDOMElement();
  });

  it("tells the age and offers Refresh and Clear as plain buttons", async () => {
    const onRefresh = vi.fn();
    const onClear = vi.fn();
    const meta = { savedAt: Date.now() - 3 * 60_000, expiresAt: Date.now() + 60_000 };
    render(
      <form onSubmit={() => onClear("submitted")}>
        <RestoredSnapshotBanner meta={meta} onRefresh={onRefresh} onClear={onClear} />
      </form>,
    );
    expect(screen.getByText("Restored from 3 minutes ago.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await userEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(onRefresh).toHaveBeenCalledTimes(1);
    expect(onClear).toHaveBeenCalledTimes(1);
    expect(onClear).not.toHaveBeenCalledWith("submitted");
  });
});
