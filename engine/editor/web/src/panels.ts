// The side panels beside the text: scene preview, UI preview, theme form, catalog check and
// playthrough runs. Each gets the open file through `FileContext` and redraws on `refresh`.

import {
  ApiFailure,
  getJson,
  postJson,
  postPicture,
  type FileReply,
  type Picture,
  type RunEntry,
  type RunReport,
  type ThemeForm,
  type TreeNode,
} from "./api";
import { button, el } from "./dom";

export interface Message {
  line: number | null;
  message: string;
  severity: "error" | "warning";
}

export interface FileContext {
  path: string;
  text: () => string;
  dirty: () => boolean;
  save: () => Promise<boolean>;
  // The hash of the file as the page last read or saved it: the `base` of a save of it.
  base: () => string | null;
  // With `savedAs` (the written file's hash) the text is the file as saved.
  replaceText: (text: string, savedAs?: string) => void;
  reloadFromDisk: () => Promise<void>;
  // Whether a save's failure was its refusal because the file changed on disk; the page then says so.
  refusedAsChanged: (e: unknown) => Promise<boolean>;
  showMessages: (source: string, messages: Message[]) => void;
  uiScreens: () => TreeNode[];
  notify: (text: string, tone?: "ok" | "error" | "info") => void;
}

export interface SidePanel {
  readonly element: HTMLElement;
  // Called after open, after each successful save and on an explicit refresh.
  refresh(reason: "open" | "saved" | "changed" | "manual"): void;
  // Ctrl+Enter: the panel's main action.
  primary(): void;
  dispose(): void;
}

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export function errorMessages(e: unknown): Message[] {
  if (e instanceof ApiFailure) {
    const b = e.body;
    const text = b.hint ? `${b.message} — ${b.hint}` : b.message || b.error;
    return [{ line: b.line ?? null, message: `${b.error}: ${text}`, severity: "error" }];
  }
  return [{ line: null, message: messageOf(e), severity: "error" }];
}

function section(title: string, ...children: (Node | string)[]): HTMLElement {
  return el("section", { class: "side-panel", "aria-label": title }, el("h2", {}, title), ...children);
}

// A picture frame that shows the newest picture, a note while one is requested and its errors.
class PictureView {
  readonly element: HTMLElement;
  private readonly img: HTMLImageElement;
  private readonly caption: HTMLElement;
  private url: string | null = null;
  private serial = 0;

  constructor(alt: string, testId: string) {
    this.img = el("img", { alt, "data-testid": testId, class: "preview-image" });
    this.img.hidden = true;
    this.caption = el("p", { class: "caption", role: "status", "aria-live": "polite" });
    this.element = el("figure", { class: "preview" }, this.img, this.caption);
  }

  async load(request: () => Promise<Picture | null>): Promise<void> {
    const serial = ++this.serial;
    this.element.classList.add("busy");
    this.caption.textContent = "Rendering…";
    this.caption.className = "caption";
    try {
      const picture = await request();
      if (serial !== this.serial) {
        if (picture) URL.revokeObjectURL(picture.url);
        return;
      }
      if (!picture) {
        // Another request (perhaps from another tab) took the render after this one.
        this.caption.textContent = "Superseded by a newer render; press Render to try again.";
        return;
      }
      if (this.url) URL.revokeObjectURL(this.url);
      this.url = picture.url;
      this.img.src = picture.url;
      this.img.hidden = false;
      this.img.dataset.checksum = picture.checksum ?? "";
      this.caption.textContent =
        `${picture.width} × ${picture.height}` + (picture.checksum ? ` · ${picture.checksum}` : "");
    } catch (e) {
      if (serial !== this.serial) return;
      this.caption.textContent = errorMessages(e)[0]!.message;
      this.caption.className = "caption error";
    } finally {
      if (serial === this.serial) this.element.classList.remove("busy");
    }
  }

  dispose(): void {
    this.serial++;
    if (this.url) URL.revokeObjectURL(this.url);
  }
}

export class ScenePanel implements SidePanel {
  readonly element: HTMLElement;
  private readonly picture = new PictureView("Scene preview", "scene-preview");
  private readonly sharp: HTMLInputElement;
  private readonly frame: HTMLInputElement;

  constructor(private readonly file: FileContext) {
    this.sharp = el("input", { type: "checkbox", id: "scene-sharp" }) as HTMLInputElement;
    this.frame = el("input", { type: "number", min: "0", value: "0", id: "scene-frame", class: "narrow" }) as HTMLInputElement;
    this.sharp.addEventListener("change", () => this.refresh("manual"));
    this.frame.addEventListener("change", () => this.refresh("manual"));
    this.element = section(
      "Scene preview",
      el(
        "div",
        { class: "row" },
        el("label", { for: "scene-frame" }, "Frame"),
        this.frame,
        el("label", { class: "check" }, this.sharp, "Full size"),
        button("Render", () => this.refresh("manual"), { title: "Render again (Ctrl+Enter)" }),
      ),
      this.picture.element,
      el("p", { class: "hint" }, "The preview shows the saved file; save (Ctrl+S) to see your changes."),
    );
  }

  refresh(reason: "open" | "saved" | "changed" | "manual"): void {
    if (reason === "changed") return;
    const frame = Math.max(0, Math.floor(Number(this.frame.value) || 0));
    void this.picture.load(() =>
      postPicture("preview", {
        path: this.file.path,
        resolution: this.sharp.checked ? "full" : "quick",
        frame,
      }),
    );
  }

  primary(): void {
    void (async () => {
      if (this.file.dirty() && !(await this.file.save())) return;
      this.refresh("manual");
    })();
  }

  dispose(): void {
    this.picture.dispose();
  }
}

function debounce(fn: () => void, ms: number): { run: () => void; cancel: () => void } {
  let timer: number | undefined;
  return {
    run: () => {
      window.clearTimeout(timer);
      timer = window.setTimeout(fn, ms);
    },
    cancel: () => window.clearTimeout(timer),
  };
}

export class UiPanel implements SidePanel {
  readonly element: HTMLElement;
  private readonly picture = new PictureView("UI preview", "ui-preview");
  private readonly live = debounce(() => this.render(), 500);

  constructor(private readonly file: FileContext) {
    this.element = section(
      "UI preview",
      el("div", { class: "row" }, button("Render", () => this.render(), { title: "Render again (Ctrl+Enter)" })),
      this.picture.element,
      el("p", { class: "hint" }, "Rendered from the text as you type, with the built-in dark theme."),
    );
  }

  private render(): void {
    void this.picture.load(() => postPicture("ui-preview", { ron: this.file.text() }));
  }

  refresh(reason: "open" | "saved" | "changed" | "manual"): void {
    if (reason === "changed") this.live.run();
    else this.render();
  }

  primary(): void {
    this.render();
  }

  dispose(): void {
    this.live.cancel();
    this.picture.dispose();
  }
}

const COLOURS = ["bg", "surface", "text", "accent", "muted", "danger"] as const;
const COLOUR_LABEL: Record<(typeof COLOURS)[number], string> = {
  bg: "Background",
  surface: "Surface",
  text: "Text",
  accent: "Accent",
  muted: "Muted",
  danger: "Danger",
};
const CHOICES = {
  font: ["bitmap", "ttf", "sans", "ui-sans", "mono", "manrope", "manrope-bold", "manrope-regular"],
  selection: ["LeftFade", "CenterGlow", "Solid", "LeftBar"],
  slider_style: ["Wedge", "FlatBar", "FlatKnob"],
  toggle_style: ["Pill", "Checkbox"],
  picker_style: ["Dropdown", "Arrows"],
} as const;
const CHOICE_LABEL: Record<keyof typeof CHOICES, string> = {
  font: "Font",
  selection: "Selection",
  slider_style: "Slider",
  toggle_style: "Toggle",
  picker_style: "Picker",
};

const HEX = /^#?[0-9a-fA-F]{6}$/;

export class ThemePanel implements SidePanel {
  readonly element: HTMLElement;
  private readonly form: HTMLFormElement;
  private readonly picture = new PictureView("Theme preview", "theme-preview");
  private readonly screen: HTMLSelectElement;
  private readonly fields = new Map<string, HTMLInputElement | HTMLSelectElement>();
  private readonly live = debounce(() => void this.render(), 400);
  private screenText: string | null = null;
  private filled = false; // the form holds a theme read from the file
  private edited = false; // the form was changed since it was read or saved

  constructor(private readonly file: FileContext) {
    this.form = el("form", { class: "theme-form", "aria-label": "Theme" });
    for (const name of COLOURS) {
      const id = `theme-${name}`;
      const text = el("input", { id, name, class: "hex", spellcheck: "false", autocomplete: "off" }) as HTMLInputElement;
      const swatch = el("input", { type: "color", "aria-label": `${COLOUR_LABEL[name]} colour picker`, tabindex: "-1" }) as HTMLInputElement;
      text.addEventListener("input", () => {
        const ok = HEX.test(text.value.trim());
        text.setAttribute("aria-invalid", String(!ok));
        if (ok) swatch.value = normalHex(text.value);
        this.edited = true;
        this.live.run();
      });
      swatch.addEventListener("input", () => {
        text.value = swatch.value;
        text.setAttribute("aria-invalid", "false");
        this.edited = true;
        this.live.run();
      });
      this.fields.set(name, text);
      this.fields.set(`${name}:swatch`, swatch);
      this.form.append(el("label", { for: id }, COLOUR_LABEL[name]), el("div", { class: "colour" }, swatch, text));
    }
    for (const [name, words] of Object.entries(CHOICES) as [keyof typeof CHOICES, readonly string[]][]) {
      const id = `theme-${name}`;
      const select = el("select", { id, name }, ...words.map((w) => el("option", { value: w }, w)));
      select.addEventListener("change", () => {
        this.edited = true;
        this.live.run();
      });
      this.fields.set(name, select);
      this.form.append(el("label", { for: id }, CHOICE_LABEL[name]), select);
    }
    this.form.addEventListener("submit", (e) => {
      e.preventDefault();
      void this.save();
    });
    this.screen = el("select", { id: "theme-screen", "aria-label": "Screen to preview the theme on" });
    this.screen.addEventListener("change", () => void this.loadScreen());
    this.element = section(
      "Theme",
      this.form,
      el("div", { class: "row" }, button("Save theme", () => void this.save(), { class: "primary", title: "Save the form (Ctrl+Enter)" }),
        button("Reset", () => void this.read())),
      el("div", { class: "row" }, el("label", { for: "theme-screen" }, "Preview on"), this.screen),
      this.picture.element,
    );
  }

  private value(): ThemeForm {
    const get = (name: string) => this.fields.get(name)!.value.trim();
    return {
      bg: get("bg"),
      surface: get("surface"),
      text: get("text"),
      accent: get("accent"),
      muted: get("muted"),
      danger: get("danger"),
      font: get("font"),
      selection: get("selection"),
      slider_style: get("slider_style"),
      toggle_style: get("toggle_style"),
      picker_style: get("picker_style"),
    };
  }

  private fill(form: ThemeForm): void {
    for (const name of COLOURS) {
      this.fields.get(name)!.value = form[name];
      this.fields.get(`${name}:swatch`)!.value = normalHex(form[name]);
    }
    for (const name of Object.keys(CHOICES) as (keyof typeof CHOICES)[]) {
      const v = form[name];
      if (v) this.fields.get(name)!.value = v;
    }
  }

  private async read(): Promise<void> {
    try {
      const reply = await postJson<{ theme: ThemeForm }>("theme-read", { path: this.file.path });
      this.fill(reply.theme);
      this.filled = true;
      this.edited = false;
      this.file.showMessages("theme", []);
      void this.render();
    } catch (e) {
      this.file.showMessages("theme", errorMessages(e));
    }
  }

  private async save(): Promise<void> {
    if (!this.filled) {
      this.file.notify("The theme could not be read, so the form has nothing to save", "error");
      return;
    }
    // The form writes the whole file from its fields: text typed since the last save would go.
    if (this.file.dirty()) {
      const word = "Not saved: the text has unsaved changes, which the form's save would drop. Save the text (Ctrl+S) or reload it first.";
      this.file.showMessages("theme", [{ line: null, message: word, severity: "warning" }]);
      this.file.notify(word, "error");
      return;
    }
    const text = this.file.text();
    try {
      await postJson("theme-save", { path: this.file.path, theme: this.value(), base: this.file.base() });
      this.edited = false;
      this.file.showMessages("theme", []);
      // Typed while the form was saved: the text stays, and the page says the file changed under it.
      if (this.file.text() === text) await this.file.reloadFromDisk();
      this.file.notify("Theme saved", "ok");
    } catch (e) {
      if (await this.file.refusedAsChanged(e)) return;
      this.file.showMessages("theme", errorMessages(e));
      this.file.notify("The theme was not saved", "error");
    }
  }

  private fillScreens(): void {
    const screens = this.file.uiScreens().filter((n) => n.path !== this.file.path);
    this.screen.replaceChildren(...screens.map((n) => el("option", { value: n.path }, n.path)));
  }

  private async loadScreen(): Promise<void> {
    this.screenText = null;
    const path = this.screen.value;
    if (!path) return;
    try {
      const reply = await getJson<FileReply>(`file?path=${encodeURIComponent(path)}`);
      this.screenText = reply.content;
    } catch {
      this.screenText = null;
    }
    void this.render();
  }

  private async render(): Promise<void> {
    if (this.screenText === null || !this.filled) return;
    const ron = this.screenText;
    await this.picture.load(() => postPicture("ui-preview", { ron, theme: this.value() }));
  }

  refresh(reason: "open" | "saved" | "changed" | "manual"): void {
    if (reason === "changed") return;
    if (reason === "open") {
      this.fillScreens();
      void this.read().then(() => this.loadScreen());
      return;
    }
    // A form changed and not yet saved keeps its fields over a save of the text; Reset reads the file.
    if (this.edited) this.file.showMessages("theme", []);
    else void this.read();
  }

  primary(): void {
    void this.save();
  }

  dispose(): void {
    this.live.cancel();
    this.picture.dispose();
  }
}

function normalHex(text: string): string {
  const t = text.trim().replace(/^#/, "").toLowerCase();
  return /^[0-9a-f]{6}$/.test(t) ? `#${t}` : "#000000";
}

export class CatalogPanel implements SidePanel {
  readonly element: HTMLElement;
  private readonly result: HTMLElement;

  constructor(private readonly file: FileContext) {
    this.result = el("div", { class: "catalog-result", role: "status", "aria-live": "polite" });
    this.element = section(
      "Catalog",
      el("p", { class: "hint" }, "The game program checks the catalog; saving writes its canonical form."),
      el(
        "div",
        { class: "row" },
        button("Check", () => void this.check(), { title: "Check with the game (Ctrl+Enter)" }),
        button("Save canonical", () => void this.save(), { class: "primary" }),
      ),
      this.result,
    );
  }

  private async check(): Promise<void> {
    this.result.textContent = "Checking…";
    try {
      const report = await postJson<Record<string, unknown>>("catalog-parse", {
        path: this.file.path,
        content: this.file.text(),
      });
      this.file.showMessages("catalog", []);
      this.showReport(report, "The catalog is valid.");
    } catch (e) {
      this.result.textContent = "";
      this.file.showMessages("catalog", errorMessages(e));
    }
  }

  private async save(): Promise<void> {
    try {
      const reply = await postJson<{ canonical: string; bytes: number; sha256: string }>("catalog-save", {
        path: this.file.path,
        content: this.file.text(),
        base: this.file.base(),
      });
      this.file.replaceText(reply.canonical, reply.sha256);
      this.file.showMessages("catalog", []);
      this.result.textContent = `Saved the canonical form (${reply.bytes} bytes).`;
      this.file.notify("Catalog saved", "ok");
    } catch (e) {
      this.result.textContent = "";
      if (await this.file.refusedAsChanged(e)) return;
      this.file.showMessages("catalog", errorMessages(e));
      this.file.notify("The catalog was not saved", "error");
    }
  }

  private showReport(report: Record<string, unknown>, headline: string): void {
    const entries = Array.isArray(report.entries) ? (report.entries as unknown[]) : [];
    const names = entries
      .map((e) => (e && typeof e === "object" ? ((e as Record<string, unknown>).name ?? (e as Record<string, unknown>).id) : null))
      .filter((n): n is string => typeof n === "string");
    this.result.replaceChildren(
      el("p", { class: "ok" }, headline + (entries.length ? ` ${entries.length} entries.` : "")),
      names.length ? el("ul", { class: "names" }, ...names.map((n) => el("li", {}, n))) : "",
    );
  }

  refresh(reason: "open" | "saved" | "changed" | "manual"): void {
    if (reason === "open") this.result.textContent = "";
  }

  primary(): void {
    void this.check();
  }

  dispose(): void {}
}

// The game program words a missed expectation as its command line does ("entities 0 != erwartet
// 5"); the page says it in its own words.
function whyText(why: string): string {
  const missed = /^(entities|checksum) (.*) != erwartet (.*)$/.exec(why);
  return missed ? `${missed[1]} ${missed[2]}, expected ${missed[3]}` : why;
}

export class PlaythroughPanel implements SidePanel {
  readonly element: HTMLElement;
  private readonly report: HTMLElement;
  private readonly runButton: HTMLButtonElement;

  constructor(private readonly file: FileContext) {
    this.report = el("div", { class: "run-report", "data-testid": "run-report", "aria-live": "polite" });
    this.runButton = button("Run playthrough", () => void this.run(), { class: "primary", title: "Run (Ctrl+Enter)" });
    this.element = section(
      "Playthrough",
      el("p", { class: "hint" }, "Runs the script headless in the game program and shows its report."),
      el("div", { class: "row" }, this.runButton),
      this.report,
    );
  }

  private async run(): Promise<void> {
    if (this.file.dirty() && !(await this.file.save())) return;
    this.runButton.disabled = true;
    this.report.replaceChildren(el("p", { class: "caption" }, "Running…"));
    try {
      const report = await postJson<RunReport>("szenario-run", { path: this.file.path });
      this.show(report);
    } catch (e) {
      this.report.replaceChildren(el("p", { class: "caption error" }, errorMessages(e)[0]!.message));
    } finally {
      this.runButton.disabled = false;
    }
  }

  private show(report: RunReport): void {
    // One card per entry: the side panel is narrow, and a frame needs the whole width.
    const cards = (entries: RunEntry[], label: (e: RunEntry) => string) =>
      el(
        "ol",
        { class: "run-entries" },
        ...entries.map((e) =>
          el(
            "li",
            { class: `run-entry ${e.ok === false ? "failed" : "passed"}` },
            el(
              "div",
              { class: "run-head" },
              el("span", { class: "run-label" }, label(e)),
              e.entities !== undefined ? el("span", { class: "dim" }, `${e.entities} entities`) : "",
              el("span", { class: `run-result ${e.ok === false ? "bad" : "good"}` }, e.ok === false ? "failed" : "ok"),
            ),
            e.checksum ? el("div", { class: "mono dim" }, e.checksum) : "",
            ...(e.why ?? []).map((w) => el("div", { class: "run-why" }, whyText(w))),
            typeof e.frame === "string"
              ? el("img", { src: e.frame, alt: `Frame of ${label(e)}`, class: "frame" })
              : "",
          ),
        ),
      );
    const steps = report.steps ?? [];
    const checkpoints = report.checkpoints ?? [];
    this.report.replaceChildren(
      el(
        "p",
        { class: `verdict ${report.ok ? "good" : "bad"}`, "data-testid": "run-verdict" },
        `${report.name ?? "Playthrough"}: ${report.ok ? "all expectations met" : "an expectation failed"}`,
      ),
      report.scene ? el("p", { class: "hint" }, `Scene ${report.scene}`) : "",
      steps.length ? el("h3", {}, "Steps") : "",
      steps.length ? cards(steps, (e) => `step ${e.step ?? "?"} · ${e.aktion ?? ""} · tick ${e.tick ?? "?"}`) : "",
      checkpoints.length ? el("h3", {}, "Checkpoints") : "",
      checkpoints.length ? cards(checkpoints, (e) => `tick ${e.tick ?? "?"}`) : "",
    );
  }

  refresh(reason: "open" | "saved" | "changed" | "manual"): void {
    if (reason === "open") this.report.replaceChildren();
  }

  primary(): void {
    void this.run();
  }

  dispose(): void {}
}
