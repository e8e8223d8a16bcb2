// Calls of the editor service's JSON API. Addresses are relative ("api/..."), so the page also
// works behind a proxy that mounts the editor under a path prefix; the token travels in the
// `editor_token` cookie that the service sets when the page is opened with "?token=".

export interface TreeNode {
  name: string;
  path: string;
  kind: "dir" | "file";
  category?: string;
  locked?: boolean;
  children?: TreeNode[];
}

// The engine error body of a refused text, or a plain {error, message} body.
export interface ApiError {
  error: string;
  message: string;
  file?: string | null;
  line?: number | null;
  hint?: string | null;
  column?: number | null;
}

export class ApiFailure extends Error {
  constructor(
    readonly status: number,
    readonly body: ApiError,
  ) {
    super(body.message || body.error || `HTTP ${status}`);
  }
}

function asApiError(status: number, value: unknown): ApiError {
  if (value && typeof value === "object" && "error" in value) {
    const v = value as Record<string, unknown>;
    return {
      error: String(v.error),
      message: typeof v.message === "string" ? v.message : "",
      file: typeof v.file === "string" ? v.file : null,
      line: typeof v.line === "number" ? v.line : null,
      hint: typeof v.hint === "string" ? v.hint : null,
    };
  }
  return { error: `HTTP_${status}`, message: `the editor answered ${status}` };
}

async function send(route: string, init: RequestInit = {}): Promise<Response> {
  let response: Response;
  try {
    response = await fetch(`api/${route}`, { credentials: "same-origin", ...init });
  } catch {
    throw new ApiFailure(0, { error: "UNREACHABLE", message: "the editor service cannot be reached" });
  }
  if (!response.ok) {
    let value: unknown = null;
    try {
      value = await response.json();
    } catch {
      value = null;
    }
    throw new ApiFailure(response.status, asApiError(response.status, value));
  }
  return response;
}

export async function getJson<T>(route: string): Promise<T> {
  return (await (await send(route)).json()) as T;
}

export async function postJson<T>(route: string, body: unknown): Promise<T> {
  const response = await send(route, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  return (await response.json()) as T;
}

export interface Picture {
  url: string;
  width: number;
  height: number;
  checksum: string | null;
}

// A POST answered with a PNG (scene and UI previews); null when a newer request superseded it.
export async function postPicture(route: string, body: unknown): Promise<Picture | null> {
  let response: Response;
  try {
    response = await fetch(`api/${route}`, {
      method: "POST",
      credentials: "same-origin",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  } catch {
    throw new ApiFailure(0, { error: "UNREACHABLE", message: "the editor service cannot be reached" });
  }
  if (response.status === 409) return null;
  if (!response.ok) {
    let value: unknown = null;
    try {
      value = await response.json();
    } catch {
      value = null;
    }
    throw new ApiFailure(response.status, asApiError(response.status, value));
  }
  const blob = await response.blob();
  return {
    url: URL.createObjectURL(blob),
    width: Number(response.headers.get("X-Preview-Width") ?? 0),
    height: Number(response.headers.get("X-Preview-Height") ?? 0),
    checksum: response.headers.get("X-Preview-Checksum"),
  };
}

export const encodeQuery = (value: string): string => encodeURIComponent(value);

// Reply shapes the page reads.
export interface Health {
  name: string;
  version: string;
  status: string;
}
// `sha256`: the file's bytes as read or written, the `base` the next save of it hands back.
export interface FileReply {
  category: string;
  content: string;
  language: string;
  locked: boolean;
  path: string;
  sha256: string;
}
export interface SaveReply {
  bytes: number;
  kind: string;
  path: string;
  sha256: string;
  status: string;
}
// A check also says how the file stands on disk (null: there is none).
export interface CheckReply {
  kind: string;
  sha256: string | null;
}
export interface Game {
  dir: string;
  id: string;
  label: string;
}
export interface LauncherField {
  name: string;
  label: string;
  description: string;
  default: string;
  plugin: string;
  type: string;
}
export interface ThemeForm {
  bg: string;
  surface: string;
  text: string;
  accent: string;
  muted: string;
  danger: string;
  font: string | null;
  selection: string | null;
  slider_style: string | null;
  toggle_style: string | null;
  picker_style: string | null;
}
export interface RunEntry {
  aktion?: string;
  step?: number;
  tick?: number;
  checksum?: string;
  entities?: number;
  frame?: string | null;
  ok?: boolean;
  why?: string[];
}
export interface RunReport {
  name?: string;
  scene?: string;
  ok?: boolean;
  status?: string;
  steps?: RunEntry[];
  checkpoints?: RunEntry[];
}
