// The text editor: CodeMirror 6 with small stream modes for RON and CSV, and validation
// messages shown as diagnostics on their lines.

import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import {
  HighlightStyle,
  StreamLanguage,
  bracketMatching,
  indentOnInput,
  syntaxHighlighting,
  type StreamParser,
} from "@codemirror/language";
import { lintGutter, setDiagnostics, type Diagnostic } from "@codemirror/lint";
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search";
import { EditorState, type Extension } from "@codemirror/state";
import {
  EditorView,
  drawSelection,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
} from "@codemirror/view";
import { tags } from "@lezer/highlight";

interface RonState {
  inBlockComment: number;
}

const ron: StreamParser<RonState> = {
  name: "ron",
  startState: () => ({ inBlockComment: 0 }),
  token(stream, state) {
    if (state.inBlockComment > 0) {
      while (!stream.eol()) {
        if (stream.match("*/")) {
          state.inBlockComment -= 1;
          if (state.inBlockComment === 0) break;
        } else if (stream.match("/*")) {
          state.inBlockComment += 1;
        } else {
          stream.next();
        }
      }
      return "comment";
    }
    if (stream.eatSpace()) return null;
    if (stream.match("//")) {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match("/*")) {
      state.inBlockComment = 1;
      return "comment";
    }
    if (stream.match(/^#!\[[^\]]*\]/)) return "meta";
    if (stream.match(/^r#*"/)) {
      const hashes = (stream.current().match(/#/g) ?? []).length;
      const close = '"' + "#".repeat(hashes);
      while (!stream.eol() && !stream.match(close)) stream.next();
      return "string";
    }
    if (stream.peek() === '"') {
      stream.next();
      let escaped = false;
      while (!stream.eol()) {
        const ch = stream.next();
        if (ch === '"' && !escaped) break;
        escaped = !escaped && ch === "\\";
      }
      return "string";
    }
    if (stream.match(/^'(\\.|[^'\\])'/)) return "string";
    if (stream.match(/^-?(0x[0-9a-fA-F_]+|0b[01_]+|0o[0-7_]+|[0-9][0-9_]*(\.[0-9_]*)?([eE][+-]?[0-9]+)?)/))
      return "number";
    if (stream.match(/^(true|false)\b/)) return "bool";
    if (stream.match(/^[A-Z][A-Za-z0-9_]*/)) return "typeName";
    if (stream.match(/^[a-z_][A-Za-z0-9_]*(?=\s*:)/)) return "propertyName";
    if (stream.match(/^[a-z_][A-Za-z0-9_]*/)) return "variableName";
    stream.next();
    return "punctuation";
  },
  languageData: { commentTokens: { line: "//", block: { open: "/*", close: "*/" } } },
};

// CSV: quoted fields, separators and numbers, so columns stay readable.
const csv: StreamParser<null> = {
  name: "csv",
  startState: () => null,
  token(stream) {
    if (stream.peek() === '"') {
      stream.next();
      while (!stream.eol()) {
        if (stream.next() === '"') {
          if (stream.peek() === '"') stream.next();
          else break;
        }
      }
      return "string";
    }
    if (stream.eat(/[,;\t]/)) return "punctuation";
    if (stream.match(/^-?[0-9]+(\.[0-9]+)?(?=[,;\t]|$)/)) return "number";
    while (!stream.eol() && !/[,;\t"]/.test(stream.peek() ?? "")) stream.next();
    return null;
  },
};

const highlight = HighlightStyle.define([
  { tag: tags.comment, color: "#7d8799", fontStyle: "italic" },
  { tag: tags.string, color: "#e5c07b" },
  { tag: tags.number, color: "#d19a66" },
  { tag: tags.bool, color: "#d19a66" },
  { tag: tags.typeName, color: "#61afef", fontWeight: "600" },
  { tag: tags.propertyName, color: "#c7a0ec" },
  { tag: tags.variableName, color: "#abe0b4" },
  { tag: tags.meta, color: "#7d8799" },
  { tag: tags.punctuation, color: "#9aa4b2" },
]);

const theme = EditorView.theme(
  {
    "&": { height: "100%", backgroundColor: "var(--panel)", color: "var(--text)" },
    ".cm-scroller": { fontFamily: "var(--mono)", fontSize: "13px", lineHeight: "1.55" },
    ".cm-content": { caretColor: "var(--accent)" },
    ".cm-gutters": { backgroundColor: "var(--panel)", color: "var(--dim)", border: "none" },
    ".cm-activeLine": { backgroundColor: "#ffffff08" },
    ".cm-activeLineGutter": { backgroundColor: "#ffffff0d" },
    "&.cm-focused .cm-cursor": { borderLeftColor: "var(--accent)" },
    "&.cm-focused .cm-selectionBackground, .cm-selectionBackground": { backgroundColor: "#3a4a6a !important" },
  },
  { dark: true },
);

export type EditorLanguage = "ron" | "csv" | "plain";

export function languageFor(path: string): EditorLanguage {
  if (path.endsWith(".ron")) return "ron";
  if (path.endsWith(".csv")) return "csv";
  return "plain";
}

function languageExtension(language: EditorLanguage): Extension {
  if (language === "ron") return StreamLanguage.define(ron);
  if (language === "csv") return StreamLanguage.define(csv);
  return [];
}

export interface EditorHooks {
  onChange: (text: string) => void;
}

export class TextEditor {
  readonly view: EditorView;
  private readonly extensions: Extension;

  constructor(parent: HTMLElement, hooks: EditorHooks) {
    this.extensions = [
      lineNumbers(),
      highlightActiveLineGutter(),
      history(),
      drawSelection(),
      indentOnInput(),
      bracketMatching(),
      highlightActiveLine(),
      highlightSelectionMatches(),
      lintGutter(),
      syntaxHighlighting(highlight),
      keymap.of([indentWithTab, ...defaultKeymap, ...historyKeymap, ...searchKeymap]),
      theme,
      EditorView.contentAttributes.of({ "aria-label": "File text" }),
      EditorView.updateListener.of((update) => {
        if (update.docChanged) hooks.onChange(update.state.doc.toString());
      }),
    ];
    this.view = new EditorView({ parent, state: this.stateFor("", "plain", false) });
  }

  // Each file gets a state of its own: its text is where undo stops, not a change to undo, and
  // nothing of the previous file's history comes along.
  private stateFor(text: string, language: EditorLanguage, readOnly: boolean): EditorState {
    return EditorState.create({
      doc: text,
      extensions: [this.extensions, languageExtension(language), EditorState.readOnly.of(readOnly)],
    });
  }

  open(text: string, language: EditorLanguage, readOnly: boolean): void {
    this.view.setState(this.stateFor(text, language, readOnly));
  }

  // Replaces the whole text (a canonical form from the service) as one undoable change.
  replace(text: string): void {
    this.view.dispatch({ changes: { from: 0, to: this.view.state.doc.length, insert: text } });
  }

  text(): string {
    return this.view.state.doc.toString();
  }

  // Each message on its line (1-based; a missing line marks the first line).
  showMessages(messages: { line: number | null; message: string; severity: "error" | "warning" }[]): void {
    const doc = this.view.state.doc;
    const diagnostics: Diagnostic[] = messages.map((m) => {
      const number = Math.min(Math.max(m.line ?? 1, 1), doc.lines);
      const line = doc.line(number);
      return { from: line.from, to: line.to, severity: m.severity, message: m.message };
    });
    this.view.dispatch(setDiagnostics(this.view.state, diagnostics));
  }

  goToLine(number: number): void {
    const doc = this.view.state.doc;
    const line = doc.line(Math.min(Math.max(number, 1), doc.lines));
    this.view.dispatch({ selection: { anchor: line.from }, scrollIntoView: true });
    this.view.focus();
  }

  focus(): void {
    this.view.focus();
  }
}
