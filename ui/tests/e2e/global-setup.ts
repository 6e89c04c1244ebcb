import { existsSync } from "node:fs";
import { join } from "node:path";
import { distDir } from "./harness";

export default function setup() {
  if (!existsSync(join(distDir, "index.html"))) {
    throw new Error(`No production build at ${distDir}: run "npm run build" (or set KESTOVA_UI_DIST)`);
  }
}
