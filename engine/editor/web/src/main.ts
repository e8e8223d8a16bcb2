// The editor page: project tree on the left, the open file's text in the middle with its
// validation messages, the file's tool (preview, form, run) on the right; the launcher form as
// its own view.

import "./style.css";
import {
  ApiFailure,
  getJson,
  postJson,
  type CheckReply,
  type FileReply,
  type Health,
  type SaveReply,
  type TreeNode,
} from "./api";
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
  // The file's hash as this page last read or saved it: a save is made only over that file.
  sha256: string;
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
// Said when the open file on disk is no longer the one the page read or saved, with the two ways on.
const diskText = el("span", { class: "text" });
const reloadButton = button("Reload from disk", () => void reloadFromDisk(), {
  title: "Read the file as it is on disk now; the text here is dropped",
});
const overwriteButton = button("Overwrite with mine", () => void overwrite(), {
  title: "Save the text here over the file on disk",
});
const diskBar = el(
  "div",
  { class: "disk-change", role: "alert", "data-testid": "disk-change", hidden: "" },
  diskText,
  reloadButton,
  overwriteButton,
);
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
  diskBar,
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
// The open file as found on disk when it is not the one the page read or saved (null: it is gone).
let diskChange: { path: string; sha256: string | null } | null = null;
// Counts the page's own reads and saves of the open file: an answer about the disk that was asked
// for before the latest of them may describe the file as it was before it, and is not taken.
let diskSerial = 0;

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
    save: () => save(),
    base: () => (current?.path === path ? seenBase() : null),
    replaceText: (text, savedAs) => {
      editor.replace(text);
      if (savedAs !== undefined && current?.path === path) {
        current.saved = text;
        savedOver(savedAs);
        markDirty(false);
      }
    },
    reloadFromDisk: () => readFromDisk(path),
    refusedAsChanged,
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
  current = { path, category: reply.category, saved: reply.content, locked: reply.locked, kind, sha256: reply.sha256 };
  diskSerial += 1;
  hideDiskChange();
  editor.open(reply.content, languageFor(path), reply.locked);
  clearMessages();
  fileTitle.textContent = path;
  // Counted, so that whoever waits on an open can tell it from an earlier open of the same file.
  fileTitle.dataset.opens = String(Number(fileTitle.dataset.opens ?? 0) + 1);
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
  const disk = diskSerial;
  try {
    const reply = await postJson<CheckReply>("validate", { path, content: editor.text() });
    if (serial !== validateSerial || current?.path !== path) return;
    if (disk === diskSerial) noteDisk(path, reply.sha256);
    showMessages("validate", []);
    if (reply.kind === "text") showValidity("unchecked", uncheckedNote(current.kind));
    else showValidity("good", `valid ${reply.kind}`);
  } catch (e) {
    if (serial !== validateSerial || current?.path !== path) return;
    showMessages("validate", errorMessages(e));
    showValidity("bad", "invalid");
  }
}

// Whether the page has said that the open file is gone from disk: a save then writes it again.
function seenGone(): boolean {
  return current !== null && diskChange?.path === current.path && diskChange.sha256 === null;
}

// The base of a save of the open file: the file as this page last read or saved it; none once the
// page has seen it gone.
function seenBase(): string | null {
  return current && !seenGone() ? current.sha256 : null;
}

// Saves the text over the file as this page last read or saved it, or with `over` over the file
// as it was found on disk since (null: over none, the file being gone).
async function save(over?: { sha256: string | null }): Promise<boolean> {
  if (!current || current.locked) return false;
  const path = current.path;
  const text = editor.text();
  const base = over ? over.sha256 : seenBase();
  // The save checks the text itself; a check of it still under way would only say it again.
  window.clearTimeout(validateTimer);
  const serial = ++validateSerial;
  try {
    const reply = await postJson<SaveReply>("file", { path, content: text, base });
    if (current?.path !== path) return true;
    current.saved = text;
    savedOver(reply.sha256);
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
    if (await refusedAsChanged(e)) {
      if (serial === validateSerial) showValidity("bad", seenGone() ? "not saved: no longer on disk" : "not saved: changed on disk");
      return false;
    }
    showMessages("validate", errorMessages(e));
    showValidity("bad", "not saved");
    notify("Not saved: the text has errors", "error");
    return false;
  }
}

// The page's text is now the file on disk, whose hash is `sha256`.
function savedOver(sha256: string): void {
  if (!current) return;
  current.sha256 = sha256;
  diskSerial += 1;
  hideDiskChange();
}

function hideDiskChange(): void {
  diskChange = null;
  diskBar.hidden = true;
}

// What the service found on disk for the open file; said when it is not what the page read or
// saved. `refused`: a save was just refused for it.
function noteDisk(path: string, sha256: string | null, refused = false): void {
  if (current?.path !== path) return;
  if (sha256 === current.sha256) {
    hideDiskChange();
    return;
  }
  // Already said, perhaps as the refusal of a save: the words stay.
  if (!refused && diskChange?.path === path && diskChange.sha256 === sha256) return;
  diskChange = { path, sha256 };
  const what = sha256 === null ? `${path} is no longer on disk.` : `${path} changed on disk since this page read it.`;
  const then =
    sha256 === null
      ? "Saving writes it again from the text here."
      : "Reload it, or overwrite it with the text here.";
  diskText.textContent = refused ? `Not saved: ${what} ${then}` : `${what} ${then}`;
  reloadButton.hidden = sha256 === null;
  diskBar.hidden = false;
}

// Looks at the open file on disk (when the page gets the focus back, and after a refused save).
async function checkDisk(refused = false): Promise<void> {
  if (!current) return;
  const path = current.path;
  const disk = diskSerial;
  let sha256: string | null;
  try {
    sha256 = (await getJson<FileReply>(`file?path=${encodeURIComponent(path)}`)).sha256;
  } catch (e) {
    if (!(e instanceof ApiFailure && e.status === 404)) return;
    sha256 = null;
  }
  if (disk === diskSerial) noteDisk(path, sha256, refused);
}

// A save refused because the file changed on disk since the page read it: said, with the file as
// it is now looked at for the two ways on. Whether `e` was that refusal.
async function refusedAsChanged(e: unknown): Promise<boolean> {
  if (!(e instanceof ApiFailure && e.status === 409 && e.body.error === "CONFLICT") || !current) return false;
  const path = current.path;
  await checkDisk(true);
  notify(seenGone() ? `Not saved: ${path} is no longer on disk` : `Not saved: ${path} changed on disk`, "error");
  return true;
}

async function readFromDisk(path: string): Promise<void> {
  const reply = await getJson<FileReply>(`file?path=${encodeURIComponent(path)}`);
  if (current?.path !== path) return;
  current.saved = reply.content;
  current.sha256 = reply.sha256;
  diskSerial += 1;
  hideDiskChange();
  editor.open(reply.content, languageFor(path), reply.locked);
  markDirty(false);
  clearMessages();
}

async function reloadFromDisk(): Promise<void> {
  if (!current) return;
  try {
    await readFromDisk(current.path);
    panel?.refresh("saved");
    void validateNow();
  } catch (e) {
    notify(errorMessages(e)[0]!.message, "error");
  }
}

async function overwrite(): Promise<void> {
  if (!diskChange || current?.path !== diskChange.path) return;
  await save({ sha256: diskChange.sha256 });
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

// Another program or tab may have changed the open file while the page was out of sight.
window.addEventListener("focus", () => void checkDisk());
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "visible") void checkDisk();
});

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
