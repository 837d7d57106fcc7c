// The Dashboard page.
export { DashboardPage } from "./DashboardPage";
