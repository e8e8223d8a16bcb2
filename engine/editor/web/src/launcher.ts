// The launcher block of a game's project.ron as a form: one text field per setting, saved back
// into the block without touching the rest of the file.

import { ApiFailure, getJson, postJson, type Game, type LauncherField } from "./api";
import { button, el } from "./dom";
import { errorMessages } from "./panels";

export class LauncherView {
  readonly element: HTMLElement;
  private readonly games: HTMLSelectElement;
  private readonly form: HTMLFormElement;
  private readonly status: HTMLElement;
  private fields: LauncherField[] = [];
  // The project.ron the form was read from: a save is made only over that file.
  private base: string | null = null;

  constructor(private readonly notify: (text: string, tone?: "ok" | "error" | "info") => void) {
    this.games = el("select", { id: "launcher-game" });
    this.games.addEventListener("change", () => void this.load());
    this.form = el("form", { class: "launcher-form", "aria-label": "Launcher settings" });
    this.form.addEventListener("submit", (e) => {
      e.preventDefault();
      void this.save();
    });
    this.status = el("p", { class: "caption", role: "status", "aria-live": "polite" });
    this.element = el(
      "section",
      { class: "launcher-view", "aria-label": "Launcher" },
      el("h2", {}, "Launcher"),
      el("div", { class: "row" }, el("label", { for: "launcher-game" }, "Game"), this.games),
      this.form,
      el("div", { class: "row" }, button("Save launcher", () => void this.save(), { class: "primary" })),
      this.status,
    );
  }

  async show(): Promise<void> {
    try {
      const reply = await getJson<{ games: Game[] }>("games");
      const games = reply.games.filter((g) => g.id !== "engine");
      const previous = this.games.value;
      this.games.replaceChildren(...games.map((g) => el("option", { value: g.id }, g.label)));
      if (games.some((g) => g.id === previous)) this.games.value = previous;
      if (games.length === 0) {
        this.form.replaceChildren();
        this.status.textContent = "This project has no game folders under spiele/.";
        return;
      }
      await this.load();
    } catch (e) {
      this.status.textContent = errorMessages(e)[0]!.message;
    }
  }

  // Whether the form was read; a failure shows in the status line.
  private async load(): Promise<boolean> {
    this.status.textContent = "";
    this.status.className = "caption";
    try {
      const reply = await getJson<{ fields: LauncherField[]; sha256: string }>(
        `launcher-config?game=${encodeURIComponent(this.games.value)}`,
      );
      this.fields = reply.fields;
      this.base = reply.sha256;
      // Counted, so that whoever waits on the form can tell a read of it from an earlier one.
      this.form.dataset.reads = String(Number(this.form.dataset.reads ?? 0) + 1);
      this.form.replaceChildren(
        ...this.fields.flatMap((f) => {
          const id = `launcher-${f.name}`;
          const input = el("input", { id, name: f.name, value: f.default, "aria-describedby": `${id}-help`, autocomplete: "off" });
          return [el("label", { for: id }, f.label), el("div", {}, input, el("p", { id: `${id}-help`, class: "hint" }, f.description))];
        }),
      );
      return true;
    } catch (e) {
      this.form.replaceChildren();
      this.status.textContent = errorMessages(e)[0]!.message;
      this.status.className = "caption error";
      return false;
    }
  }

  private async save(): Promise<void> {
    const values: Record<string, string> = {};
    for (const f of this.fields) {
      const input = this.form.querySelector<HTMLInputElement>(`[name="${f.name}"]`);
      if (input && input.value !== f.default) values[f.name] = input.value;
    }
    try {
      await postJson("launcher-save", { game: this.games.value, values, base: this.base });
      this.notify("Launcher saved", "ok");
      // The note follows the form read back from the file, so it is said of what the form shows.
      if (!(await this.load())) return;
      this.status.textContent = "Saved the launcher block.";
      this.status.className = "caption ok";
    } catch (e) {
      const message = errorMessages(e)[0]!.message;
      // Changed on disk since the form was read: the form is read again, with what was typed
      // kept in it, so that the next save is made over the file as it is now.
      if (e instanceof ApiFailure && e.status === 409 && (await this.load())) {
        const said = e.body.message ?? message;
        for (const [name, value] of Object.entries(values)) {
          const input = this.form.querySelector<HTMLInputElement>(`[name="${name}"]`);
          if (input) input.value = value;
        }
        this.status.textContent = `Not saved: ${said}. The form now shows the file as it is, with your changes; save again to write them.`;
      } else this.status.textContent = message;
      this.status.className = "caption error";
    }
  }
}
