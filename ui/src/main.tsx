// The bridge module comes first: it defines window.__KESTOVA__ before anything can send a request.
import "./ipc";
import "./styles.css";
import { createRoot } from "react-dom/client";
import { createQueryClient } from "./queries";
import { Root } from "./shell";

const container = document.getElementById("root");
if (container) createRoot(container).render(<Root client={createQueryClient()} />);
