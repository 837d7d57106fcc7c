import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../styles/index.css";
import { installWindowDropGuard } from "../frame";
import { App } from "./App";

installWindowDropGuard();

const mount = document.getElementById("root");
if (!mount) throw new Error('The document has no element with the id "root".');
createRoot(mount).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
