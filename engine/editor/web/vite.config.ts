import { defineConfig } from "vite";

// The page is served from any path prefix (a proxy may mount the editor under one), so every
// asset address is relative. The build folder passes its own output directory.
export default defineConfig({
  base: "./",
  build: {
    outDir: process.env.EDITOR_WEB_OUT_DIR ?? "dist",
    emptyOutDir: true,
    sourcemap: false,
    chunkSizeWarningLimit: 1500,
  },
});
