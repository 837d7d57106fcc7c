import { PlaceholderPage } from "../frame/PlaceholderPage";

export function SearchPage() {
  return <PlaceholderPage title="Search" />;
}

export default SearchPage;
