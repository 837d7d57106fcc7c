import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The development address is fixed: the archive server admits it as an origin.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  clearScreen: false,
  server: { host: "localhost", port: 1420, strictPort: true },
  preview: { host: "localhost", port: 1420, strictPort: true },
  build: { outDir: "dist", emptyOutDir: true, assetsDir: "assets" },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["ui/**/*.test.{ts,tsx}"],
    setupFiles: ["ui/test-setup.ts"],
    // Page tests render whole pages in jsdom; on a loaded machine one can pass the 5 s default.
    testTimeout: 15_000,
  },
});
