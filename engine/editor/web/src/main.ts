// The editor page: project tree on the left, the open file's text in the middle with its
// validation messages, the file's tool (preview, form, run) on the right; the launcher form as
// its own view.

import "./style.css";
import { ApiFailure, getJson, postJson, type FileReply, type Health, type SaveReply, type TreeNode } from "./api";
import { AssistantPanel } from "./assistant";
import { button, el } from "./dom";
import { TextEditor, languageFor } from "./editor";
import { KIND_LABEL, kindOf, type FileKind } from "./kinds";
import { LauncherView } from "./launcher";
import {
  CatalogPanel,
  PlaythroughPanel,
  ScenePanel,
  ThemePanel,
  UiPanel,
  errorMessages,
  type FileContext,
  type Message,
  type SidePanel,
} from "./panels";
import { ProjectTree } from "./tree";

interface OpenFile {
  path: string;
  category: string;
  saved: string;
  locked: boolean;
  kind: FileKind;
}

const app = document.getElementById("app")!;

const statusDot = el("span", { class: "dot", "aria-hidden": "true" });
const statusText = el("span", { class: "status-text" }, "connecting…");
const projectName = el("span", { class: "project-name" });
const toasts = el("div", { class: "toasts", role: "status", "aria-live": "polite" });

const treePane = el("nav", { class: "tree-pane", "aria-label": "Project" });
const fileTitle = el("span", { class: "file-title" }, "No file open");
const fileKind = el("span", { class: "badge kind" });
const dirtyMark = el("span", { class: "dirty", title: "Unsaved changes", hidden: "" }, "●");
// The file's state as the service last judged it. `data-saves` counts the saves that have
// been written, so that whoever waits for a save can wait for its own.
const validity = el("span", { class: "validity", "data-testid": "validity", "data-saves": "0" });
const saveButton = button("Save", () => void save(), { title: "Save (Ctrl+S)", class: "primary", disabled: "" });
const validateButton = button("Validate", () => void validateNow(), { title: "Validate (Ctrl+Shift+Enter)", disabled: "" });
const editorHost = el("div", { class: "editor-host" });
const messageList = el("ul", { class: "messages", "aria-label": "Validation messages", "data-testid": "messages" });
const sidePane = el("aside", { class: "side-pane", "aria-label": "File tools" });
const welcome = el(
  "div",
  { class: "welcome" },
  el("h2", {}, "Open a file"),
  el("p", {}, "Choose a file in the project tree. Scenes, UI screens and themes show a preview here; playthrough scripts run from here."),
  el(
    "dl",
    { class: "keys" },
    ...[
      ["Ctrl+S", "save the file"],
      ["Ctrl+Enter", "the tool's action: render, run, check, save theme"],
      ["Ctrl+Shift+Enter", "validate now"],
      ["Alt+1 / Alt+2 / Alt+3", "tree, text, tools"],
      ["Alt+L", "launcher settings"],
      ["Alt+A", "the assistant"],
    ].flatMap(([k, v]) => [el("dt", {}, el("kbd", {}, k!)), el("dd", {}, v!)]),
  ),
);
sidePane.append(welcome);

const editorPane = el(
  "main",
  { class: "editor-pane" },
  el("div", { class: "file-bar" }, fileTitle, dirtyMark, fileKind, validity, el("span", { class: "spacer" }), validateButton, saveButton),
  editorHost,
  messageList,
);

const launcher = new LauncherView(notify);
const launcherButton = button("Launcher", () => toggleLauncher(), { title: "Launcher settings (Alt+L)", "aria-pressed": "false" });
const assistant = new AssistantPanel(
  () => current?.path ?? null,
  () => void reloadAfterTurn(),
);
const assistantPane = el("aside", { class: "assistant-pane", hidden: "" }, assistant.element);
const assistantButton = button("Assistant", () => toggleAssistant(), { title: "Assistant (Alt+A)", "aria-pressed": "false" });
const workspace = el("div", { class: "workspace" }, treePane, editorPane, sidePane, assistantPane);
const launcherPane = el("div", { class: "launcher-pane", hidden: "" }, launcher.element);

app.append(
  el(
    "header",
    { class: "top" },
    el("h1", {}, "Engine Editor"),
    projectName,
    el("span", { class: "spacer" }),
    assistantButton,
    launcherButton,
    el("span", { class: "status" }, statusDot, statusText),
  ),
  workspace,
  launcherPane,
  toasts,
);

let current: OpenFile | null = null;
let panel: SidePanel | null = null;
let tree: TreeNode | null = null;
const messages = new Map<string, Message[]>();
let validateSerial = 0;
let validateTimer: number | undefined;
let saves = 0;

const editor = new TextEditor(editorHost, {
  onChange: (text) => {
    if (!current) return;
    markDirty(text !== current.saved);
    // What the bar said was about another text: "saved" and "valid" wait for the next check.
    if (text !== current.saved) showValidity("pending", "checking…");
    window.clearTimeout(validateTimer);
    validateTimer = window.setTimeout(() => void validateNow(), 600);
    panel?.refresh("changed");
  },
});

const projectTree = new ProjectTree(treePane, (node) => void openFile(node.path, node.category ?? "other"));

function notify(text: string, tone: "ok" | "error" | "info" = "info"): void {
  const toast = el("div", { class: `toast ${tone}` }, text);
  toasts.append(toast);
  window.setTimeout(() => toast.remove(), 3500);
}

function markDirty(dirty: boolean): void {
  dirtyMark.hidden = !dirty;
  saveButton.disabled = !current || current.locked;
  document.title = `${dirty ? "● " : ""}${current ? current.path + " — " : ""}Engine Editor`;
}

function showMessages(source: string, list: Message[]): void {
  messages.set(source, list);
  const all = [...messages.values()].flat();
  editor.showMessages(all);
  messageList.replaceChildren(
    ...all.map((m) => {
      const item = el(
        "li",
        { class: `message ${m.severity}`, tabindex: "0", ...(m.line ? { "data-line": String(m.line) } : {}) },
        m.line ? el("span", { class: "line" }, `line ${m.line}`) : "",
        el("span", { class: "text" }, m.message),
      );
      const go = () => m.line && editor.goToLine(m.line);
      item.addEventListener("click", go);
      item.addEventListener("keydown", (e) => e.key === "Enter" && go());
      return item;
    }),
  );
}

function clearMessages(): void {
  messages.clear();
  showMessages("validate", []);
}

function uiScreens(): TreeNode[] {
  const found: TreeNode[] = [];
  const walk = (nodes: TreeNode[]) => {
    for (const n of nodes) {
      if (n.kind === "dir") walk(n.children ?? []);
      else if (n.path.endsWith(".ron") && /(^|\/)(ui|screens?)\//.test(n.path)) found.push(n);
    }
  };
  walk(tree?.children ?? []);
  return found;
}

function fileContext(path: string): FileContext {
  return {
    path,
    text: () => editor.text(),
    dirty: () => current !== null && editor.text() !== current.saved,
    save,
    replaceText: (text, saved) => {
      editor.replace(text);
      if (saved && current) {
        current.saved = text;
        markDirty(false);
      }
    },
    reloadFromDisk: async () => {
      const reply = await getJson<FileReply>(`file?path=${encodeURIComponent(path)}`);
      if (current?.path !== path) return;
      current.saved = reply.content;
      editor.open(reply.content, languageFor(path), reply.locked);
      markDirty(false);
      clearMessages();
    },
    showMessages,
    uiScreens,
    notify,
  };
}

function panelFor(kind: FileKind, file: FileContext): SidePanel | null {
  switch (kind) {
    case "scene":
      return new ScenePanel(file);
    case "ui":
      return new UiPanel(file);
    case "theme":
      return new ThemePanel(file);
    case "catalog":
      return new CatalogPanel(file);
    case "playthrough":
      return new PlaythroughPanel(file);
    default:
      return null;
  }
}

async function openFile(path: string, category: string): Promise<void> {
  if (current && editor.text() !== current.saved && !window.confirm(`Discard the unsaved changes to ${current.path}?`)) {
    projectTree.select(current.path);
    return;
  }
  let reply: FileReply;
  try {
    reply = await getJson<FileReply>(`file?path=${encodeURIComponent(path)}`);
  } catch (e) {
    notify(errorMessages(e)[0]!.message, "error");
    return;
  }
  toggleLauncher(false);
  const kind = kindOf(path, category, reply.content);
  current = { path, category: reply.category, saved: reply.content, locked: reply.locked, kind };
  editor.open(reply.content, languageFor(path), reply.locked);
  clearMessages();
  fileTitle.textContent = path;
  fileKind.textContent = KIND_LABEL[kind];
  validity.textContent = "";
  validity.className = "validity";
  validateButton.disabled = false;
  markDirty(false);
  projectTree.select(path);
  history.replaceState(null, "", `#${encodeURIComponent(path)}`);
  panel?.dispose();
  panel = panelFor(kind, fileContext(path));
  sidePane.replaceChildren(panel ? panel.element : welcome);
  panel?.refresh("open");
}

type Verdict = "good" | "bad" | "unchecked" | "pending";

function showValidity(verdict: Verdict, text: string): void {
  validity.textContent = text;
  validity.title = text;
  validity.className = `validity ${verdict}`;
}

// The service checks scenes, maps, UI screens, themes and input maps; every other text is
// "text", which nothing here has checked. Where the file does get checked is said instead.
function uncheckedNote(kind: FileKind): string {
  if (kind === "catalog") return "not checked: the catalog's Check tests it";
  if (kind === "playthrough") return "not checked: the playthrough run tests it";
  return "not checked";
}

async function validateNow(): Promise<void> {
  window.clearTimeout(validateTimer);
  if (!current) return;
  const serial = ++validateSerial;
  const path = current.path;
  try {
    const reply = await postJson<{ kind: string }>("validate", { path, content: editor.text() });
    if (serial !== validateSerial || current?.path !== path) return;
    showMessages("validate", []);
    if (reply.kind === "text") showValidity("unchecked", uncheckedNote(current.kind));
    else showValidity("good", `valid ${reply.kind}`);
  } catch (e) {
    if (serial !== validateSerial || current?.path !== path) return;
    showMessages("validate", errorMessages(e));
    showValidity("bad", "invalid");
  }
}

async function save(): Promise<boolean> {
  if (!current || current.locked) return false;
  const path = current.path;
  const text = editor.text();
  // The save checks the text itself; a check of it still under way would only say it again.
  window.clearTimeout(validateTimer);
  const serial = ++validateSerial;
  try {
    const reply = await postJson<SaveReply>("file", { path, content: text });
    if (current?.path !== path) return true;
    current.saved = text;
    const kind = kindOf(path, current.category, text);
    const edited = editor.text() !== text;
    markDirty(edited);
    if (serial === validateSerial) {
      showMessages("validate", []);
      if (edited) showValidity("pending", "checking…");
      else if (reply.kind === "text") showValidity("unchecked", `saved, ${uncheckedNote(kind)}`);
      else showValidity("good", `saved ${reply.kind}`);
    }
    saves += 1;
    validity.dataset.saves = String(saves);
    notify(`Saved ${reply.path} (${reply.bytes} bytes)`, "ok");
    if (kind !== current.kind) {
      current.kind = kind;
      fileKind.textContent = KIND_LABEL[kind];
      panel?.dispose();
      panel = panelFor(kind, fileContext(path));
      sidePane.replaceChildren(panel ? panel.element : welcome);
      panel?.refresh("open");
    } else panel?.refresh("saved");
    return true;
  } catch (e) {
    if (current?.path !== path) return false;
    showMessages("validate", errorMessages(e));
    showValidity("bad", "not saved");
    notify("Not saved: the text has errors", "error");
    return false;
  }
}

function toggleLauncher(show?: boolean): void {
  const visible = show ?? launcherPane.hidden;
  launcherPane.hidden = !visible;
  workspace.hidden = visible;
  launcherButton.setAttribute("aria-pressed", String(visible));
  if (visible) void launcher.show();
}

function toggleAssistant(show?: boolean): void {
  const visible = show ?? assistantPane.hidden;
  assistantPane.hidden = !visible;
  workspace.classList.toggle("with-assistant", visible);
  assistantButton.setAttribute("aria-pressed", String(visible));
  if (visible) {
    toggleLauncher(false);
    void assistant.show();
  }
}

// A turn may have added or changed files: the tree is read again, and the open file too when
// it has no unsaved changes.
async function reloadAfterTurn(): Promise<void> {
  try {
    const reply = await getJson<{ root: TreeNode }>("tree");
    tree = reply.root;
    projectTree.show(reply.root);
    if (current) projectTree.select(current.path);
  } catch (e) {
    notify(errorMessages(e)[0]!.message, "error");
    return;
  }
  if (current && editor.text() === current.saved) await fileContext(current.path).reloadFromDisk().catch(() => undefined);
}

// The page's shortcuts are taken in the capture phase, before the text editor sees the key
// (its own Ctrl+Enter would insert a line).
document.addEventListener(
  "keydown",
  (e) => {
    const mod = e.ctrlKey || e.metaKey;
    const take = () => {
      e.preventDefault();
      e.stopPropagation();
    };
    if (mod && e.key === "Enter") {
      take();
      if (e.shiftKey) void validateNow();
      else panel?.primary();
    } else if (mod && !e.shiftKey && e.key.toLowerCase() === "s") {
      take();
      void save();
    } else if (e.altKey && !mod) {
      const target: Record<string, () => void> = {
        "1": () => projectTree.focus(),
        "2": () => editor.focus(),
        "3": () => sidePane.querySelector<HTMLElement>("input, select, button")?.focus(),
        l: () => toggleLauncher(),
        a: () => toggleAssistant(),
      };
      const act = target[e.key.toLowerCase()];
      if (act) {
        take();
        act();
      }
    }
  },
  true,
);

window.addEventListener("beforeunload", (e) => {
  if (current && editor.text() !== current.saved) e.preventDefault();
});

async function start(): Promise<void> {
  try {
    const health = await getJson<Health>("health");
    statusDot.className = "dot good";
    statusText.textContent = `${health.name} ${health.version}`;
  } catch (e) {
    statusDot.className = "dot bad";
    statusText.textContent =
      e instanceof ApiFailure && e.status === 401
        ? "no valid token: open the page with ?token=…"
        : "the editor service cannot be reached";
    return;
  }
  try {
    const reply = await getJson<{ root: TreeNode }>("tree");
    tree = reply.root;
    projectName.textContent = reply.root.name;
    projectTree.show(reply.root);
  } catch (e) {
    notify(errorMessages(e)[0]!.message, "error");
    return;
  }
  const wanted = decodeURIComponent(location.hash.slice(1));
  if (wanted) void openFile(wanted, "");
}

void start();
