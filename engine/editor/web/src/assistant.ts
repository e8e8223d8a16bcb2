// The assistant panel: one prompt box that runs an assistant turn in the project, the turn's
// events as they stream in (text, tool calls, the post-turn check of each changed file, done),
// and the login state of the assistant program with sign-in, sign-out and a new conversation.

import { ApiFailure, getJson, postJson } from "./api";
import { button, el } from "./dom";
import { errorMessages } from "./panels";

interface AuthStatus {
  available: boolean;
  loggedIn: boolean;
  message?: string;
}
interface AuthReply {
  ok: boolean;
  message?: string;
  loggedIn?: boolean;
  url?: string | null;
  output?: string;
}
interface FileRecord {
  path: string;
  status: "ok" | "invalid";
  kind?: string;
  error?: string;
  message?: string;
  line?: number | null;
  hint?: string | null;
}
type Json = Record<string, unknown>;

const isObject = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === "string" ? v : "");

// Splits a byte stream into its lines as they arrive; a last line without a line feed counts too.
export async function* lines(body: ReadableStream<Uint8Array>): AsyncGenerator<string> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let pending = "";
  for (;;) {
    const { value, done } = await reader.read();
    pending += done ? decoder.decode() : decoder.decode(value, { stream: true });
    let at: number;
    while ((at = pending.indexOf("\n")) >= 0) {
      yield pending.slice(0, at);
      pending = pending.slice(at + 1);
    }
    if (done) break;
  }
  if (pending) yield pending;
}

export class AssistantPanel {
  readonly element: HTMLElement;
  private readonly state = el("span", { class: "assist-state", "data-testid": "assist-auth" }, "checking…");
  private readonly signIn = button("Sign in", () => void this.startLogin());
  private readonly signOut = button("Sign out", () => void this.logout());
  private readonly fresh = button("New conversation", () => void this.newConversation());
  private readonly login = el("div", { class: "assist-login", hidden: "" });
  private readonly prompt = el("textarea", {
    class: "assist-prompt",
    rows: "4",
    "aria-label": "Prompt",
    placeholder: "What should the assistant change? (Ctrl+Enter sends)",
  });
  private readonly send = button("Send", () => void this.run(), { class: "primary" });
  private readonly log = el("ol", { class: "assist-log", "aria-label": "Assistant turn", "data-testid": "assist-log" });
  private busy = false;

  constructor(
    private readonly openPath: () => string | null,
    private readonly turnEnded: () => void,
  ) {
    this.prompt.addEventListener("keydown", (e) => {
      if ((e.ctrlKey || e.metaKey) && e.key === "Enter") {
        e.preventDefault();
        e.stopPropagation();
        void this.run();
      }
    });
    this.element = el(
      "section",
      { class: "assistant", "aria-label": "Assistant" },
      el("h2", {}, "Assistant"),
      el("div", { class: "assist-auth row" }, this.state, el("span", { class: "spacer" }), this.signIn, this.signOut),
      this.login,
      this.prompt,
      el("div", { class: "row" }, this.fresh, el("span", { class: "spacer" }), this.send),
      this.log,
    );
  }

  async show(): Promise<void> {
    await this.refreshStatus();
    this.prompt.focus();
  }

  private async refreshStatus(): Promise<void> {
    try {
      const s = await getJson<AuthStatus>("claude/auth-status");
      const words = !s.available ? "not installed" : s.loggedIn ? "installed, signed in" : "installed, not signed in";
      this.state.textContent = `Claude Code: ${words}`;
      this.state.className = `assist-state ${s.available && s.loggedIn ? "good" : "bad"}`;
      this.state.title = s.message ?? "";
      this.signIn.hidden = !s.available || s.loggedIn;
      this.signOut.hidden = !s.available || !s.loggedIn;
    } catch (e) {
      this.state.textContent = errorMessages(e)[0]!.message;
      this.state.className = "assist-state bad";
    }
  }

  private async startLogin(): Promise<void> {
    let reply: AuthReply;
    try {
      reply = await postJson<AuthReply>("claude/auth-start", {});
    } catch (e) {
      this.showLogin(el("p", { class: "caption error" }, errorMessages(e)[0]!.message));
      return;
    }
    if (!reply.ok) {
      this.showLogin(el("p", { class: "caption error" }, reply.message ?? "the sign-in did not start"));
      return;
    }
    const code = el("input", { type: "text", "aria-label": "Sign-in code", autocomplete: "off" });
    const caption = el("p", { class: "caption" });
    const submit = async () => {
      try {
        const r = await postReply("claude/auth-code", { code: code.value });
        caption.textContent = r.message ?? "";
        caption.className = `caption ${r.ok ? "ok" : "error"}`;
        if (r.ok) this.login.hidden = true;
      } catch (e) {
        caption.textContent = failureText(e);
        caption.className = "caption error";
      }
      await this.refreshStatus();
    };
    code.addEventListener("keydown", (e) => e.key === "Enter" && void submit());
    this.showLogin(
      el(
        "p",
        {},
        "Open ",
        reply.url ? el("a", { href: reply.url, target: "_blank", rel: "noopener noreferrer" }, reply.url) : "the sign-in page",
        ", sign in with your subscription and paste the code here.",
      ),
      el("div", { class: "row" }, code, button("Submit code", () => void submit())),
      caption,
    );
    code.focus();
  }

  private showLogin(...children: Node[]): void {
    this.login.replaceChildren(...children);
    this.login.hidden = false;
  }

  private async logout(): Promise<void> {
    try {
      const r = await postJson<AuthReply>("claude/logout", {});
      if (!r.ok) this.entry("error", r.message ?? "the sign-out failed");
    } catch (e) {
      this.entry("error", errorMessages(e)[0]!.message);
    }
    this.login.hidden = true;
    await this.refreshStatus();
  }

  private async newConversation(): Promise<void> {
    try {
      await postJson<AuthReply>("claude/new", {});
      this.log.replaceChildren();
      this.entry("note", "A new conversation starts with the next prompt.");
    } catch (e) {
      this.entry("error", errorMessages(e)[0]!.message);
    }
  }

  private async run(): Promise<void> {
    const prompt = this.prompt.value;
    if (this.busy || !prompt.trim()) return;
    this.busy = true;
    this.send.disabled = true;
    this.log.replaceChildren();
    this.entry("prompt", prompt);
    try {
      const response = await fetch("api/claude", {
        method: "POST",
        credentials: "same-origin",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ prompt, path: this.openPath() }),
      });
      if (!response.ok || !response.body) {
        let body: unknown = null;
        try {
          body = await response.json();
        } catch {
          body = null;
        }
        this.entry("error", isObject(body) && text(body.message) ? text(body.message) : `the editor answered ${response.status}`);
        return;
      }
      let ended = false;
      for await (const line of lines(response.body)) {
        if (!line.trim()) continue;
        let event: unknown;
        try {
          event = JSON.parse(line);
        } catch {
          this.entry("text", line);
          continue;
        }
        if (isObject(event) && event.kind === "editor" && event.event === "done") ended = true;
        this.showEvent(event);
      }
      if (!ended) this.entry("error", "the turn ended without its check");
    } catch {
      this.entry("error", "the editor service cannot be reached");
    } finally {
      this.busy = false;
      this.send.disabled = false;
      this.turnEnded();
    }
  }

  private showEvent(event: unknown): void {
    if (!isObject(event)) return;
    if (event.kind === "claude_text") this.entry("text", text(event.text));
    else if (event.kind === "claude") this.assistantLine(event.event);
    else if (event.kind === "editor") this.editorEvent(event);
  }

  // A line of the assistant program's own stream: its texts and tool calls are shown, the
  // bookkeeping lines (tool results, the final summary) only when they report a failure.
  private assistantLine(value: unknown): void {
    if (!isObject(value)) {
      this.entry("text", JSON.stringify(value));
      return;
    }
    if (value.type === "system" && value.subtype === "init" && text(value.session_id)) {
      this.entry("note", `conversation ${text(value.session_id)}`);
      return;
    }
    if (value.type === "result") {
      if (value.is_error === true) this.entry("error", text(value.result) || "the assistant reported a failure");
      return;
    }
    const content = isObject(value.message) && Array.isArray(value.message.content) ? value.message.content : [];
    for (const part of content) {
      if (!isObject(part)) continue;
      if (part.type === "text" && text(part.text)) this.entry("text", text(part.text));
      else if (part.type === "tool_use") {
        const input = isObject(part.input) ? part.input : {};
        const target = text(input.file_path) || text(input.notebook_path) || text(input.path) || text(input.command);
        this.entry("tool", `${text(part.name)}${target ? " " + target : ""}`);
      } else if (part.type === "tool_result" && part.is_error === true) {
        this.entry("error", typeof part.content === "string" ? part.content : JSON.stringify(part.content));
      }
    }
  }

  private editorEvent(e: Json): void {
    switch (e.event) {
      case "start":
        this.entry("note", `${text(e.binary)} started${e.resumed === true ? ", continuing the conversation" : ""} (focus ${text(e.focus)})`);
        break;
      case "error":
      case "unavailable":
        this.entry("error", text(e.message));
        break;
      case "outside_tree":
        this.entry("locked", `${text(e.path)}: ${text(e.message)}`);
        break;
      case "validated":
        if (isObject(e.file)) this.log.append(fileEntry(e.file as unknown as FileRecord));
        break;
      case "done":
        this.done(e);
        break;
      default:
        break;
    }
  }

  private done(e: Json): void {
    const changed = Array.isArray(e.changed) ? (e.changed as FileRecord[]) : [];
    const refused = Array.isArray(e.locked_refused) ? e.locked_refused.map(text) : [];
    const bad = changed.filter((f) => f.status !== "ok").length;
    const exit = typeof e.exit_code === "number" ? e.exit_code : null;
    const words = [
      `${changed.length} changed ${changed.length === 1 ? "file" : "files"}`,
      bad ? `${bad} invalid` : "",
      refused.length ? `${refused.length} refused` : "",
      exit === null ? "exit code unknown" : exit !== 0 ? `exit code ${exit}` : "",
    ].filter(Boolean);
    const item = this.entry(bad || refused.length || exit !== 0 ? "done bad" : "done good", `Done: ${words.join(", ")}`);
    item.dataset.testid = "assist-done";
    const stderr = text(e.stderr).trim();
    if (stderr) item.append(el("pre", { class: "assist-stderr" }, stderr));
  }

  private entry(tone: string, body: string): HTMLLIElement {
    const item = el("li", { class: `assist-entry ${tone}` }, body);
    this.log.append(item);
    item.scrollIntoView({ block: "nearest" });
    return item;
  }
}

function fileEntry(f: FileRecord): HTMLLIElement {
  const ok = f.status === "ok";
  return el(
    "li",
    { class: `assist-entry file ${ok ? "good" : "bad"}`, "data-path": f.path, "data-status": f.status },
    el("span", { class: "path" }, f.path),
    " ",
    el("span", { class: "badge" }, ok ? (f.kind ?? "ok") : (f.error ?? "invalid")),
    !ok
      ? el(
          "div",
          { class: "assist-check" },
          f.line ? el("span", { class: "line" }, `line ${f.line} `) : "",
          f.message ?? "",
          f.hint ? el("div", { class: "hint" }, f.hint) : "",
        )
      : "",
  );
}

// The code route answers a refused code with 400 or 409 and the same {ok, message} body.
async function postReply(route: string, body: unknown): Promise<AuthReply> {
  const response = await fetch(`api/${route}`, {
    method: "POST",
    credentials: "same-origin",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  const value: unknown = await response.json().catch(() => null);
  if (isObject(value) && typeof value.ok === "boolean") return value as unknown as AuthReply;
  throw new ApiFailure(response.status, { error: `HTTP_${response.status}`, message: `the editor answered ${response.status}` });
}

function failureText(e: unknown): string {
  if (e instanceof ApiFailure) return e.body.message || e.message;
  return "the editor service cannot be reached";
}
