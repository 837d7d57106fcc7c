/** A page that a later part of the app fills in; until then it shows its title. */
export function PlaceholderPage({ title }: { title: string }) {
  return (
    <div className="h-full overflow-y-auto p-8">
      <h1 className="text-2xl font-semibold" style={{ color: "var(--vlm-text)" }}>
        {title}
      </h1>
    </div>
  );
}
