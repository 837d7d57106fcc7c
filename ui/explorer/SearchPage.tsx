import { PlaceholderPage } from "../pages/PlaceholderPage";

export function SearchPage() {
  return <PlaceholderPage title="Search" />;
}

export default SearchPage;
