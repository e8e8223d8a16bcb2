// What the page offers beside the text of a file, decided from its path and its first record
// name (the service decides validity; this only picks the side panel).

export type FileKind = "scene" | "ui" | "theme" | "playthrough" | "catalog" | "other";

// The first line that is not blank, a "//" comment or a "#![...]" attribute line.
export function firstRecordLine(text: string): string | null {
  for (const raw of text.split("\n")) {
    const line = raw.replace(/\r$/, "").trimStart();
    if (line === "" || line.startsWith("//") || line.startsWith("#![")) continue;
    return line;
  }
  return null;
}

const startsRecord = (line: string | null, name: string): boolean =>
  line !== null && (line.startsWith(`${name}(`) || line.startsWith(`${name} (`));

export function kindOf(path: string, category: string | undefined, text: string): FileKind {
  if (category === "catalog" || path.split("/").pop() === "catalog.ron") return "catalog";
  if (!path.endsWith(".ron")) return "other";
  const line = firstRecordLine(text);
  if (startsRecord(line, "Scene")) return "scene";
  if (startsRecord(line, "Theme")) return "theme";
  if (startsRecord(line, "Node")) return "ui";
  if (startsRecord(line, "Szenario")) return "playthrough";
  // The game's own scenes are written without the record name; the folder says what they are.
  if (path.split("/").slice(-2, -1)[0] === "scenes") return "scene";
  return "other";
}

export const KIND_LABEL: Record<FileKind, string> = {
  scene: "Scene",
  ui: "UI screen",
  theme: "Theme",
  playthrough: "Playthrough",
  catalog: "Catalog",
  other: "File",
};
