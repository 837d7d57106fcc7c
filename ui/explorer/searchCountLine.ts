/** The line over the results, naming the search they came from: its query as sent and its category. */
export function searchCountLine(count: number, query: string, category: string | null): string {
  let line = `${count} result${count === 1 ? "" : "s"}`;
  if (query !== "") line += ` for "${query}"`;
  if (category) line += ` in ${category}`;
  return line;
}
