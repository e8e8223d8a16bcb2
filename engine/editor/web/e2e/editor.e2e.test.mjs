// Drives the built editor page in headless Chromium against the real editor service, started
// on a copy of the fixture project: open the project, see a validation message at its line,
// edit a scene and see its preview change, run a playthrough and see its report, ask the
// assistant (a stand-in that replays a scenario) and see its turn streamed in, and see a save
// refused over a file another tab or program changed meanwhile.
//
// Environment (set by CTest): EDITOR_PROGRAM (the program with the `editor` subcommand, also
// used as the game program), EDITOR_WEB_DIST (the built page), EDITOR_E2E_OUT (screenshots),
// EDITOR_TEST_CLAUDE (the stand-in for the assistant program).
// TALVEX_UPDATE_GOLDEN=1 also rewrites the committed reference screenshot.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { cpSync, mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync, copyFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { randomBytes } from "node:crypto";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const program = process.env.EDITOR_PROGRAM;
const dist = process.env.EDITOR_WEB_DIST;
const outDir = process.env.EDITOR_E2E_OUT ?? join(here, "output");
const standIn = process.env.EDITOR_TEST_CLAUDE;
const CHROMIUM = "/usr/bin/chromium";
// Each test waits for the page's own signals (a caption, a checksum, a verdict) and sets no limit
// of its own on any one wait: renders, runs and saves start the game program or its readers, and on
// a loaded machine one takes many times as long as alone. What bounds a test is its overall limit,
// and CTest's bounds the suite.
const TEST_LIMIT = 240000;
const pageTest = (name, fn) => test(name, { timeout: TEST_LIMIT }, fn);

let work;
let service;
let base;
let token;
let context;
let page;

// The stand-in's script. Its sign-in state lives in a file: status shows it, sign-out clears
// it, a sign-in with the code GOODCODE sets it. A turn prints a text, writes a theme that does
// not read into the project, takes a while and ends with a line on standard error.
function assistantScenario(project) {
  const state = join(work, "claude-state.json");
  writeFileSync(state, '{"loggedIn":true}');
  return [
    "when auth status --json",
    `cat ${state}`,
    "exit 0",
    "when auth logout",
    `write ${state} {"loggedIn":false}`,
    "exit 0",
    "when auth login --claudeai",
    "noread",
    "login GOODCODE",
    "out Login successful",
    `write ${state} {"loggedIn":true}`,
    "exit 0",
    "when *",
    "session e2e-session-1",
    'out {"type":"assistant","message":{"content":[{"type":"text","text":"Ich baue das Thema um."}]}}',
    `edit Write ${join(project, "ui/kaputt.ron")} Theme(\\n  farben: ]\\n`,
    "sleep 1500",
    'out {"type":"result","subtype":"success","is_error":false,"result":"fertig"}',
    "err the stand-in is done",
    "",
  ].join("\n");
}

// Starts the service with --json so that its first line names the port it bound.
function startService(project) {
  token = randomBytes(12).toString("hex");
  const scenario = join(work, "claude-scenario.txt");
  writeFileSync(scenario, assistantScenario(project));
  const child = spawn(
    program,
    ["--json", "editor", "--token", token, "--bind", "127.0.0.1:0", "--project", project,
      "--static-dir", dist, "--game-binary", program, "--claude-binary", standIn],
    { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, EDITOR_TEST_CLAUDE_SCENARIO: scenario } },
  );
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error(`the editor did not start: ${stderr}`)), TEST_LIMIT);
    lines.once("line", (line) => {
      clearTimeout(timer);
      const bind = JSON.parse(line).bind;
      resolve({ child, url: `http://${bind}/` });
    });
    child.once("exit", (code) => reject(new Error(`the editor ended with ${code}: ${stderr}`)));
  });
}

// Whether the service of this build has a route: an empty body is refused by one it has (400)
// without starting any work, and answered 501 by one it has not.
async function hasRoute(route) {
  const r = await fetch(`${base}api/${route}`, {
    method: "POST",
    headers: { "X-Editor-Token": token, "Content-Type": "application/json" },
    body: "{}",
  });
  return r.status !== 501 && r.status !== 404;
}

// Opens a file through the tree's filter, as a person looking for it would (in the page `on`; the
// first tab by default, as for every helper here). The page counts its opens: a file that was open
// already is read again, and its text is the file's only once this open has ended.
async function openFile(path, on = page) {
  if (await on.locator(".launcher-pane").isVisible()) await on.keyboard.press("Alt+L");
  const opens = Number((await on.locator(".file-title").getAttribute("data-opens")) ?? 0);
  const filter = on.getByRole("searchbox", { name: "Filter files" });
  await filter.fill(path);
  await on.locator(`[role=treeitem][data-path="${path}"]`).click();
  await on.waitForFunction(
    ([p, n]) => {
      const title = document.querySelector(".file-title");
      return title?.textContent === p && Number(title.dataset.opens ?? 0) > n;
    },
    [path, opens],
  );
  await filter.fill("");
}

// Replaces the editor's whole text the way a person would: select all, type.
async function setText(text, on = page) {
  await on.locator(".cm-content").click();
  await on.keyboard.press("Control+A");
  await on.keyboard.insertText(text);
}

const validity = (on = page) => on.locator("[data-testid=validity]");

// Saves (with Ctrl+S, or by `act`) and waits for this save to be written: the page counts the saves
// it has written, so a mark left by an earlier save (the one a playthrough run makes first) is not
// taken for this one.
async function saveAndWait(on = page, act = () => on.keyboard.press("Control+S")) {
  const before = Number(await validity(on).getAttribute("data-saves"));
  await act();
  await on.locator(`[data-testid=validity][data-saves="${before + 1}"]`).waitFor();
}

before(async () => {
  assert.ok(program && dist && standIn, "EDITOR_PROGRAM, EDITOR_WEB_DIST and EDITOR_TEST_CLAUDE must be set");
  work = mkdtempSync(join(tmpdir(), "editor-e2e-"));
  const project = join(work, "project");
  cpSync(join(here, "fixture"), project, { recursive: true });
  const started = await startService(project);
  service = started.child;
  base = started.url;
  context = await chromium.launchPersistentContext(join(work, "profile"), {
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
    viewport: { width: 1400, height: 860 },
  });
  page = context.pages()[0] ?? (await context.newPage());
  page.setDefaultTimeout(TEST_LIMIT);
  page.on("dialog", (dialog) => void dialog.accept());
  // The token in the address becomes the cookie; the redirect drops it from the address.
  await page.goto(`${base}?token=${token}`);
});

after(async () => {
  await context?.close();
  service?.kill("SIGTERM");
  if (work) rmSync(work, { recursive: true, force: true });
});

pageTest("opens the project: the tree lists its folders and a file opens in the editor", async () => {
  assert.equal(new URL(page.url()).search, "", "the token left the address");
  await page.locator(".status-text", { hasText: "engine-editor" }).waitFor();
  for (const name of ["data", "scenario", "scenes", "spiele", "ui"])
    await page.getByRole("treeitem", { name: new RegExp(`${name}$`) }).waitFor();
  // Keyboard only: into the tree, up to the filter, narrow it, down to the file, open it.
  await page.keyboard.press("Alt+1");
  await page.keyboard.press("Home");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.type("units");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await page.locator(".file-title", { hasText: "data/units.csv" }).waitFor();
  assert.match(await page.locator(".cm-content").innerText(), /heavy, armoured/);
});

// The dirty mark shows exactly when the editor's text differs from the file as it was read.
const dirtyMark = () => page.locator(".file-bar .dirty");

pageTest("undo stops at the text the file was opened with", async () => {
  const path = "data/units.csv";
  const original = readFileSync(join(work, "project", path), "utf8");
  await openFile(path);
  await page.locator(".cm-content").click();
  await page.keyboard.type("x");
  await dirtyMark().waitFor({ state: "visible" });
  for (let i = 0; i < 3; i++) await page.keyboard.press("Control+Z");
  await dirtyMark().waitFor({ state: "hidden" });
  assert.match(await page.locator(".cm-content").innerText(), /heavy, armoured/);
  // Saving now writes the file's own text back, not an emptied buffer.
  const toasts = await toastsFromNow();
  await saveAndWait();
  await toasts.filter({ hasText: `Saved ${path} (${Buffer.byteLength(original)} bytes)` }).waitFor();
  assert.equal(readFileSync(join(work, "project", path), "utf8"), original);
});

pageTest("undo after opening a second file leaves it as it is", async () => {
  await openFile("data/units.csv");
  await openFile("ui/pause.ron");
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+Z");
  const text = await page.locator(".cm-content").innerText();
  assert.doesNotMatch(text, /heavy, armoured/);
  assert.ok(await dirtyMark().isHidden(), "nothing to save");
  assert.equal(text.trim().split("\n")[0], readFileSync(join(work, "project/ui/pause.ron"), "utf8").split("\n")[0]);
});

pageTest("a scene error shows at its line, in the gutter and in the message list", async () => {
  await openFile("scenes/arena.ron");
  const original = await page.locator(".cm-content").innerText();
  // Line 9 of the scene loses its value: the scene reader names that line.
  const broken = readFileSync(join(here, "fixture/scenes/arena.ron"), "utf8").replace("rate_hz: 60,", "rate_hz: ,");
  await setText(broken);
  const message = page.locator('[data-testid=messages] .message[data-line="9"]');
  await message.waitFor();
  assert.match(await message.innerText(), /line 9/);
  await page.locator(".cm-gutter-lint .cm-lint-marker-error").first().waitFor();
  await page.locator('[data-testid=validity]', { hasText: "invalid" }).waitFor();
  // Saving refuses the text and leaves the file as it was.
  await page.keyboard.press("Control+S");
  await page.locator('[data-testid=validity]', { hasText: "not saved" }).waitFor();
  const onDisk = readFileSync(join(work, "project/scenes/arena.ron"), "utf8");
  assert.match(onDisk, /rate_hz: 60,/);
  // Mending the line clears the message.
  await setText(readFileSync(join(here, "fixture/scenes/arena.ron"), "utf8"));
  await page.locator('[data-testid=validity]', { hasText: "valid scene" }).waitFor();
  assert.equal(await page.locator("[data-testid=messages] .message").count(), 0);
  assert.ok(original.includes("arena"));
});

pageTest("editing a scene and saving it changes its preview", async (t) => {
  if (!(await hasRoute("preview")))
    return t.skip("the scene preview route is not in this build of the service yet");
  await openFile("scenes/arena.ron");
  const img = page.locator("[data-testid=scene-preview]");
  await page.waitForFunction(() => document.querySelector("[data-testid=scene-preview]")?.dataset.checksum);
  const before = await img.getAttribute("data-checksum");
  // A narrower view: the picture the game renders changes with it.
  const text = readFileSync(join(here, "fixture/scenes/arena.ron"), "utf8").replace(
    "size: (320, 180)",
    "size: (240, 180)",
  );
  await setText(text);
  await saveAndWait();
  assert.equal(await validity().innerText(), "saved scene");
  await page.waitForFunction(
    (old) => {
      const c = document.querySelector("[data-testid=scene-preview]")?.dataset.checksum;
      return c && c !== old;
    },
    before,
  );
  assert.notEqual(await img.getAttribute("data-checksum"), before);
  assert.match(await page.locator(".preview .caption").innerText(), /^120 × 90/);
});

pageTest("a playthrough runs and shows its report", async (t) => {
  if (!(await hasRoute("szenario-run")))
    return t.skip("the playthrough route is not in this build of the service yet");
  await openFile("scenario/kurz.ron");
  await page.getByRole("button", { name: "Run playthrough" }).click();
  const verdict = page.locator("[data-testid=run-verdict]");
  await verdict.waitFor();
  assert.match(await verdict.innerText(), /kurz: all expectations met/);
  const entries = page.locator("[data-testid=run-report] .run-entry");
  assert.equal(await entries.count(), 2);
  assert.match(await entries.nth(1).innerText(), /tick 30[\s\S]*12 entities[\s\S]*ok/);
  // The frame of the last checkpoint comes embedded in the report.
  const frame = page.locator("[data-testid=run-report] img.frame");
  assert.equal(await frame.count(), 1);
  assert.match(await frame.getAttribute("src"), /^data:image\/png;base64,/);
});

pageTest("a playthrough the game program refuses shows the program's own message", async (t) => {
  if (!(await hasRoute("szenario-run")))
    return t.skip("the playthrough route is not in this build of the service yet");
  await openFile("scenario/kurz.ron");
  const good = readFileSync(join(work, "project/scenario/kurz.ron"), "utf8");
  await setText(good.replace('scene: "../scenes/arena.ron"', 'scene: "../scenes/fehlt.ron"'));
  await page.getByRole("button", { name: "Run playthrough" }).click();
  const failure = page.locator("[data-testid=run-report] .error");
  await failure.waitFor();
  assert.match(await failure.innerText(), /fehlt\.ron/);
  assert.equal(await page.locator("[data-testid=run-verdict]").count(), 0, "no verdict for a run that never ran");
  // The run saved the broken script first; the text put back differs from it, so the bar no
  // longer says "saved".
  await setText(good);
  assert.doesNotMatch(await validity().innerText(), /^saved/);
  // The script is put back as it was for the tests after this one, once this save is written.
  await saveAndWait();
  assert.match(await validity().innerText(), /^saved/);
  assert.equal(readFileSync(join(work, "project/scenario/kurz.ron"), "utf8"), good);
});

pageTest("the launcher form writes a changed title into the game's project file", async () => {
  await page.keyboard.press("Alt+L");
  const title = page.getByLabel("Title", { exact: true });
  await title.waitFor();
  assert.equal(await title.inputValue(), "Demo");
  await title.fill('Demo "Deluxe"');
  await page.getByRole("button", { name: "Save launcher" }).click();
  await page.locator(".launcher-view .caption", { hasText: "Saved the launcher block." }).waitFor();
  const text = readFileSync(join(work, "project/spiele/demo/project.ron"), "utf8");
  assert.match(text, /title:\s*"Demo \\"Deluxe\\""/);
  assert.match(text, /^\/\/ The fixture game's project file\./, "the text outside the block stays");
  // The form reads the saved value back.
  assert.equal(await title.inputValue(), 'Demo "Deluxe"');
  await page.keyboard.press("Alt+L");
  await page.locator(".workspace").waitFor();
});

pageTest("the page as a person sees it (reference screenshot)", async () => {
  // A scene with its preview and one unsaved mistake, so the shot shows a message at its line.
  await openFile("scenes/arena.ron");
  const saved = readFileSync(join(work, "project/scenes/arena.ron"), "utf8");
  await setText(saved.replace("seed: 7,", "seed: seven,"));
  await page.locator('[data-testid=messages] .message').first().waitFor();
  await page.locator(".cm-content").blur();
  await page.waitForTimeout(300);
  mkdirSync(outDir, { recursive: true });
  const shot = join(outDir, "editor-page.png");
  writeFileSync(shot, await page.screenshot());
  if (process.env.TALVEX_UPDATE_GOLDEN === "1") copyFileSync(shot, join(here, "editor-page.png"));
});

pageTest("the assistant panel streams a turn: its text, the changed file with its check failure, done", async () => {
  await openFile("scenes/arena.ron");
  await page.keyboard.press("Alt+A");
  await page.locator("[data-testid=assist-auth]", { hasText: "installed, signed in" }).waitFor();
  assert.ok(await page.getByRole("button", { name: "Sign out" }).isVisible());
  assert.ok(!(await page.getByRole("button", { name: "Sign in" }).isVisible()));
  await page.getByRole("textbox", { name: "Prompt" }).fill("Bau das Thema um");
  await page.getByRole("button", { name: "Send" }).click();
  const log = page.locator("[data-testid=assist-log]");
  await log.locator(".assist-entry.text", { hasText: "Ich baue das Thema um." }).waitFor();
  await log.locator(".assist-entry.tool", { hasText: /^Write .*ui\/kaputt\.ron$/ }).waitFor();
  // Streamed: the text and the tool call show while the assistant is still at work.
  assert.equal(await log.locator("[data-testid=assist-done]").count(), 0);
  const file = log.locator('.assist-entry.file[data-path="ui/kaputt.ron"]');
  await file.waitFor();
  assert.equal(await file.getAttribute("data-status"), "invalid");
  // The stray "]" stands on the theme's second line, and the check names that line.
  assert.match(await file.innerText(), /THEME_PARSE_FAILED[\s\S]*line 2/);
  const done = log.locator("[data-testid=assist-done]");
  await done.waitFor();
  assert.match(await done.innerText(), /Done: 1 changed file, 1 invalid/);
  assert.match(await done.innerText(), /the stand-in is done/);
  mkdirSync(outDir, { recursive: true });
  writeFileSync(join(outDir, "editor-assistant.png"), await page.screenshot());
  // The turn's new file shows in the tree.
  const filter = page.getByRole("searchbox", { name: "Filter files" });
  await filter.fill("kaputt");
  await page.locator('[role=treeitem][data-path="ui/kaputt.ron"]').waitFor();
  await filter.fill("");
  // The next turn continues the conversation the stand-in named.
  await page.getByRole("button", { name: "Send" }).click();
  await log.locator(".assist-entry.note", { hasText: "continuing the conversation" }).waitFor();
  await log.locator("[data-testid=assist-done]").waitFor();
});

pageTest("the assistant panel signs out, signs in with a code and starts a new conversation", async () => {
  const state = page.locator("[data-testid=assist-auth]");
  await page.getByRole("button", { name: "Sign out" }).click();
  await state.filter({ hasText: "installed, not signed in" }).waitFor();
  await page.getByRole("button", { name: "Sign in" }).click();
  const link = page.locator(".assist-login a");
  await link.waitFor();
  assert.match(await link.getAttribute("href"), /^https:\/\/claude\.ai\/oauth\/authorize\?/);
  await page.getByRole("textbox", { name: "Sign-in code" }).fill("GOODCODE");
  await page.getByRole("button", { name: "Submit code" }).click();
  await state.filter({ hasText: "installed, signed in" }).waitFor();
  assert.ok(await page.locator(".assist-login").isHidden());
  // A new conversation: the next turn no longer continues the remembered one.
  await page.getByRole("button", { name: "New conversation" }).click();
  const log = page.locator("[data-testid=assist-log]");
  await log.locator(".assist-entry.note", { hasText: "new conversation" }).waitFor();
  await page.getByRole("button", { name: "Send" }).click();
  await log.locator("[data-testid=assist-done]").waitFor();
  assert.equal(await log.locator(".assist-entry.note", { hasText: "continuing the conversation" }).count(), 0);
  await log.locator(".assist-entry.note", { hasText: "started" }).waitFor();
});

pageTest("a file that nothing checks is shown as not checked, naming where it is checked", async () => {
  const cases = [
    ["data/catalog.ron", "the catalog's Check tests it"],
    ["scenario/kurz.ron", "the playthrough run tests it"],
    ["data/units.csv", null],
  ];
  if (await page.locator(".assistant-pane").isVisible()) await page.keyboard.press("Alt+A");
  for (const [path, where] of cases) {
    await openFile(path);
    const saved = readFileSync(join(work, "project", path), "utf8");
    await setText(`${saved}\n`);
    const note = where ? `not checked: ${where}` : "not checked";
    await page.locator("[data-testid=validity]", { hasText: new RegExp(`^${note}$`) }).waitFor();
    if (where) {
      mkdirSync(outDir, { recursive: true });
      writeFileSync(join(outDir, `editor-unchecked-${path.split("/").pop()}.png`), await page.screenshot());
    }
    await saveAndWait();
    assert.equal(await validity().innerText(), `saved, ${note}`);
    await setText(saved);
    await saveAndWait();
    assert.equal(readFileSync(join(work, "project", path), "utf8"), saved);
  }
  assert.doesNotMatch(await validity().innerText(), /valid/);
});

// The notice of a file changed on disk under the open text, and the page's words in it.
const diskChange = (on = page) => on.locator("[data-testid=disk-change]");

// The toasts the page shows from here on: those still up from an earlier step (each stays for
// seconds) are marked and left out.
async function toastsFromNow(on = page) {
  await on.evaluate(() => document.querySelectorAll(".toast").forEach((t) => (t.dataset.before = "1")));
  return on.locator(".toast:not([data-before])");
}
const changedWords = (path) => `${path} changed on disk since this page read it. Reload it, or overwrite it with the text here.`;

pageTest("a save in a second tab is not overwritten by the first: the first is told and reloads it", async () => {
  const path = "data/units.csv";
  const file = join(work, "project", path);
  const original = readFileSync(file, "utf8");
  if (await page.locator(".assistant-pane").isVisible()) await page.keyboard.press("Alt+A");
  await openFile(path);
  const second = await context.newPage();
  second.setDefaultTimeout(TEST_LIMIT);
  try {
    await second.goto(base);
    await openFile(path, second);
    const theirs = `${original}second tab's line\n`;
    await setText(theirs, second);
    await saveAndWait(second);
    assert.equal(readFileSync(file, "utf8"), theirs);

    // The first tab's next check of its text sees the file changed, and says so before a save.
    const mine = `${original}first tab's line\n`;
    await setText(mine);
    await diskChange().filter({ hasText: new RegExp(`^${changedWords(path)}`) }).waitFor();
    const toasts = await toastsFromNow();
    await page.keyboard.press("Control+S");
    await diskChange().filter({ hasText: `Not saved: ${changedWords(path)}` }).waitFor();
    assert.equal(await validity().innerText(), "not saved: changed on disk");
    await toasts.filter({ hasText: `Not saved: ${path} changed on disk` }).waitFor();
    assert.equal(readFileSync(file, "utf8"), theirs, "the second tab's save stands");
    assert.ok(await page.locator(".file-bar .dirty").isVisible(), "the first tab's text is kept, unsaved");

    // Reloading shows the second tab's text; a save from there is made over it.
    await page.getByRole("button", { name: "Reload from disk" }).click();
    await diskChange().waitFor({ state: "hidden" });
    assert.match(await page.locator(".cm-content").innerText(), /second tab's line/);
    await setText(original);
    await saveAndWait();
    assert.equal(readFileSync(file, "utf8"), original);
  } finally {
    await second.close();
  }
});

pageTest("a file changed on disk by another program is noticed on focus and overwritten only on purpose", async () => {
  const path = "scenes/arena.ron";
  const file = join(work, "project", path);
  const original = readFileSync(file, "utf8");
  await openFile(path);
  assert.ok(await diskChange().isHidden());
  const sed = spawnSync("sed", ["-i", "s/seed: 7,/seed: 8,/", file]);
  assert.equal(sed.status, 0, String(sed.stderr));
  const theirs = readFileSync(file, "utf8");
  assert.match(theirs, /seed: 8,/);
  // The modder comes back to the page.
  await page.evaluate(() => window.dispatchEvent(new Event("focus")));
  await diskChange().filter({ hasText: changedWords(path) }).waitFor();
  assert.equal(await diskChange().innerText(), `${changedWords(path)}\nReload from disk\nOverwrite with mine`);

  // Ctrl+S does not write over it, and the bar never says "saved".
  await setText(original.replace("seed: 7,", "seed: 9,"));
  await page.keyboard.press("Control+S");
  await diskChange().filter({ hasText: `Not saved: ${changedWords(path)}` }).waitFor();
  assert.equal(await validity().innerText(), "not saved: changed on disk");
  assert.equal(readFileSync(file, "utf8"), theirs);
  mkdirSync(outDir, { recursive: true });
  writeFileSync(join(outDir, "editor-changed-on-disk.png"), await page.screenshot());

  // Overwriting on purpose writes the page's text.
  await saveAndWait(page, () => page.getByRole("button", { name: "Overwrite with mine" }).click());
  assert.equal(await validity().innerText(), "saved scene");
  assert.ok(await diskChange().isHidden());
  assert.match(readFileSync(file, "utf8"), /seed: 9,/);
  await setText(original);
  await saveAndWait();
  assert.equal(readFileSync(file, "utf8"), original);
});

pageTest("a file deleted on disk: the bar, the toast and Ctrl+S agree, and the save writes it again", async () => {
  const path = "data/units.csv";
  const file = join(work, "project", path);
  const original = readFileSync(file, "utf8");
  await openFile(path);
  const mine = `${original}a line typed here\n`;
  await setText(mine);
  // The text's own check has answered, so nothing but the save looks at the disk from here.
  await page.locator("[data-testid=validity]", { hasText: /^not checked$/ }).waitFor();
  rmSync(file);
  // Saved before the page knew: refused, and said as what happened.
  const toasts = await toastsFromNow();
  await page.keyboard.press("Control+S");
  const gone = `${path} is no longer on disk. Saving writes it again from the text here.`;
  await diskChange().filter({ hasText: `Not saved: ${gone}` }).waitFor();
  await toasts.filter({ hasText: `Not saved: ${path} is no longer on disk` }).waitFor();
  assert.equal(await validity().innerText(), "not saved: no longer on disk");
  assert.equal(await toasts.filter({ hasText: `${path} changed on disk` }).count(), 0);
  // Saving now does what the bar says.
  await saveAndWait();
  assert.ok(await diskChange().isHidden());
  assert.equal(readFileSync(file, "utf8"), mine);
  await setText(original);
  await saveAndWait();
  assert.equal(readFileSync(file, "utf8"), original);
});

pageTest("a file seen gone and made again by another program meanwhile is not overwritten by the next save", async () => {
  const path = "data/units.csv";
  const file = join(work, "project", path);
  const original = readFileSync(file, "utf8");
  await openFile(path);
  await setText(`${original}mine\n`);
  await page.locator("[data-testid=validity]", { hasText: /^not checked$/ }).waitFor();
  rmSync(file);
  await page.evaluate(() => window.dispatchEvent(new Event("focus")));
  const gone = `${path} is no longer on disk. Saving writes it again from the text here.`;
  await diskChange().filter({ hasText: new RegExp(`^${gone}`) }).waitFor();
  // Another program makes the file while the page says it is gone: the save only creates it.
  const theirs = `${original}theirs\n`;
  writeFileSync(file, theirs);
  const toasts = await toastsFromNow();
  await page.keyboard.press("Control+S");
  await diskChange().filter({ hasText: `Not saved: ${changedWords(path)}` }).waitFor();
  await toasts.filter({ hasText: `Not saved: ${path} changed on disk` }).waitFor();
  assert.equal(await validity().innerText(), "not saved: changed on disk");
  assert.equal(readFileSync(file, "utf8"), theirs, "the other program's file stands");
  // Reloaded, the page saves over it as usual.
  await page.getByRole("button", { name: "Reload from disk" }).click();
  await diskChange().waitFor({ state: "hidden" });
  await setText(original);
  await saveAndWait();
  assert.equal(readFileSync(file, "utf8"), original);
});

pageTest("the launcher form is not saved over a project file changed since the form was read", async () => {
  const file = join(work, "project/spiele/demo/project.ron");
  const original = readFileSync(file, "utf8");
  // The form as this visit read it: the page counts the reads of it.
  const reads = Number((await page.locator(".launcher-form").getAttribute("data-reads")) ?? 0);
  await page.keyboard.press("Alt+L");
  await page.locator(`.launcher-form[data-reads="${reads + 1}"]`).waitFor();
  const title = page.getByLabel("Title", { exact: true });
  const theirs = original.replace(/^(\/\/ The fixture game's project file\.)/, "$1 Changed by hand.");
  assert.notEqual(theirs, original);
  writeFileSync(file, theirs);
  await title.fill("Mine");
  await page.getByRole("button", { name: "Save launcher" }).click();
  const status = page.locator(".launcher-view .caption.error", { hasText: "Not saved: spiele/demo/project.ron changed on disk" });
  await status.waitFor();
  assert.equal(readFileSync(file, "utf8"), theirs, "nothing was written");
  // The form now holds the file as it is with what was typed; saving again writes it over that.
  assert.equal(await title.inputValue(), "Mine");
  await page.getByRole("button", { name: "Save launcher" }).click();
  await page.locator(".launcher-view .caption", { hasText: "Saved the launcher block." }).waitFor();
  const saved = readFileSync(file, "utf8");
  assert.match(saved, /Changed by hand\./);
  assert.match(saved, /title:\s*"Mine"/);
  writeFileSync(file, original);
  await page.keyboard.press("Alt+L");
  await page.locator(".workspace").waitFor();
});

pageTest("the theme form's save never drops text typed into the theme", async () => {
  const path = "ui/theme.ron";
  const file = join(work, "project", path);
  const original = readFileSync(file, "utf8");
  await openFile(path);
  const accent = page.locator("#theme-accent");
  await page.waitForFunction(() => document.querySelector("#theme-accent")?.value);
  const line = "// a note typed into the theme";
  await page.locator(".cm-content").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.insertText(`\n${line}\n`);
  await dirtyMark().waitFor({ state: "visible" });
  await accent.fill("#11aa22");
  const toasts = await toastsFromNow();
  await page.getByRole("button", { name: "Save theme" }).click();
  await toasts.filter({ hasText: "Not saved: the text has unsaved changes" }).waitFor();
  assert.equal(await toasts.filter({ hasText: "Theme saved" }).count(), 0);
  assert.ok((await page.locator(".cm-content").innerText()).includes(line), "the typed line is still in the page");
  assert.ok(await dirtyMark().isVisible());
  assert.equal(readFileSync(file, "utf8"), original, "nothing was written");
  // Once the text is saved, the form's save goes through, with the colour the form kept.
  await saveAndWait();
  assert.ok(readFileSync(file, "utf8").includes(line));
  await page.getByRole("button", { name: "Save theme" }).click();
  await page.locator(".toast", { hasText: "Theme saved" }).waitFor();
  assert.match(readFileSync(file, "utf8"), /accent: \(17, 170, 34, 255\)/);
  assert.equal(await accent.inputValue(), "#11aa22");
  writeFileSync(file, original);
});

pageTest("a missed expectation of a playthrough is said in the page's words", async (t) => {
  if (!(await hasRoute("szenario-run")))
    return t.skip("the playthrough route is not in this build of the service yet");
  await openFile("scenario/kurz.ron");
  const good = readFileSync(join(work, "project/scenario/kurz.ron"), "utf8");
  await setText(good.replace("expect: Expect(entities: 12)", "expect: Expect(entities: 5)"));
  await page.getByRole("button", { name: "Run playthrough" }).click();
  const verdict = page.locator("[data-testid=run-verdict]");
  await verdict.waitFor();
  assert.match(await verdict.innerText(), /an expectation failed/);
  const why = page.locator("[data-testid=run-report] .run-why");
  assert.equal(await why.innerText(), "entities 12, expected 5");
  assert.doesNotMatch(await page.locator("[data-testid=run-report]").innerText(), /erwartet/);
  await setText(good);
  await saveAndWait();
  assert.equal(readFileSync(join(work, "project/scenario/kurz.ron"), "utf8"), good);
});
