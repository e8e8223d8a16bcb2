// The project tree: folders open and close, files open in the editor. Keyboard: arrows move,
// Right/Left open/close a folder, Enter opens a file; the filter narrows the tree by name.

import type { TreeNode } from "./api";
import { el } from "./dom";

export class ProjectTree {
  private root: TreeNode | null = null;
  private readonly open = new Set<string>([""]);
  private filter = "";
  private selected: string | null = null;
  private readonly list: HTMLElement;
  readonly filterInput: HTMLInputElement;

  constructor(
    parent: HTMLElement,
    private readonly onOpen: (node: TreeNode) => void,
  ) {
    this.filterInput = el("input", {
      type: "search",
      placeholder: "Filter files…",
      "aria-label": "Filter files",
      class: "tree-filter",
    }) as HTMLInputElement;
    this.filterInput.addEventListener("input", () => {
      this.filter = this.filterInput.value.trim().toLowerCase();
      this.render();
    });
    this.filterInput.addEventListener("keydown", (e) => {
      if (e.key === "ArrowDown") {
        e.preventDefault();
        this.items()[0]?.focus();
      }
    });
    this.list = el("ul", { role: "tree", "aria-label": "Project files", class: "tree" });
    this.list.addEventListener("keydown", (e) => this.onKey(e));
    parent.append(this.filterInput, this.list);
  }

  show(root: TreeNode): void {
    this.root = root;
    this.render();
  }

  select(path: string): void {
    this.selected = path;
    const parts = path.split("/");
    for (let i = 1; i < parts.length; i++) this.open.add(parts.slice(0, i).join("/"));
    this.render();
  }

  focus(): void {
    const items = this.items();
    (items.find((i) => i.dataset.path === this.selected) ?? items[0])?.focus();
  }

  private items(): HTMLElement[] {
    return Array.from(this.list.querySelectorAll<HTMLElement>("[role=treeitem]"));
  }

  private matches(node: TreeNode): boolean {
    if (!this.filter) return true;
    if (node.kind === "file") return node.path.toLowerCase().includes(this.filter);
    return (node.children ?? []).some((c) => this.matches(c));
  }

  private render(): void {
    const focused = (document.activeElement as HTMLElement | null)?.dataset?.path;
    this.list.replaceChildren();
    if (!this.root) return;
    const add = (nodes: TreeNode[], depth: number) => {
      for (const node of nodes) {
        if (!this.matches(node)) continue;
        const isDir = node.kind === "dir";
        const expanded = isDir && (this.filter !== "" || this.open.has(node.path));
        const item = el(
          "li",
          {
            role: "treeitem",
            tabindex: "-1",
            "data-path": node.path,
            "data-kind": node.kind,
            class: `tree-item ${isDir ? "dir" : "file"}${node.path === this.selected ? " selected" : ""}`,
            style: `padding-left:${0.6 + depth * 0.9}rem`,
            ...(isDir ? { "aria-expanded": String(expanded) } : {}),
            ...(node.path === this.selected ? { "aria-selected": "true" } : {}),
          },
          el("span", { class: "twisty", "aria-hidden": "true" }, isDir ? (expanded ? "▾" : "▸") : ""),
          el("span", { class: "name" }, node.name),
          node.category && node.kind === "file" ? el("span", { class: "badge" }, node.category) : "",
        );
        item.addEventListener("click", () => this.activate(node));
        this.list.append(item);
        if (expanded) add(node.children ?? [], depth + 1);
      }
    };
    add(this.root.children ?? [], 0);
    const items = this.items();
    const target = items.find((i) => i.dataset.path === focused);
    if (target) target.focus();
    (items.find((i) => i.dataset.path === this.selected) ?? items[0])?.setAttribute("tabindex", "0");
  }

  private activate(node: TreeNode): void {
    if (node.kind === "dir") {
      if (this.open.has(node.path)) this.open.delete(node.path);
      else this.open.add(node.path);
      this.render();
      this.items().find((i) => i.dataset.path === node.path)?.focus();
    } else {
      this.selected = node.path;
      this.render();
      this.onOpen(node);
    }
  }

  private find(path: string): TreeNode | null {
    const walk = (nodes: TreeNode[]): TreeNode | null => {
      for (const n of nodes) {
        if (n.path === path) return n;
        const inner = walk(n.children ?? []);
        if (inner) return inner;
      }
      return null;
    };
    return this.root ? walk(this.root.children ?? []) : null;
  }

  private onKey(e: KeyboardEvent): void {
    const items = this.items();
    const current = document.activeElement as HTMLElement;
    const index = items.indexOf(current);
    if (index < 0) return;
    const node = this.find(current.dataset.path ?? "");
    const move = (to: number) => {
      const target = items[Math.max(0, Math.min(items.length - 1, to))];
      target?.focus();
      e.preventDefault();
    };
    switch (e.key) {
      case "ArrowDown":
        move(index + 1);
        break;
      case "ArrowUp":
        if (index === 0) {
          this.filterInput.focus();
          e.preventDefault();
        } else move(index - 1);
        break;
      case "Home":
        move(0);
        break;
      case "End":
        move(items.length - 1);
        break;
      case "ArrowRight":
        if (node?.kind === "dir" && !this.open.has(node.path)) this.activate(node);
        else move(index + 1);
        e.preventDefault();
        break;
      case "ArrowLeft":
        if (node?.kind === "dir" && this.open.has(node.path)) this.activate(node);
        else {
          const parent = (node?.path ?? "").split("/").slice(0, -1).join("/");
          items.find((i) => i.dataset.path === parent)?.focus();
        }
        e.preventDefault();
        break;
      case "Enter":
      case " ":
        if (node) this.activate(node);
        e.preventDefault();
        break;
    }
  }
}
