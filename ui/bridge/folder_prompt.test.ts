import { afterEach, describe, expect, it, vi } from "vitest";
import userEvent from "@testing-library/user-event";
import { promptForFolder } from "./folder_prompt";
import { httpTransport, pickFolder, setTransport } from "./invoke";

const byTestId = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`);

afterEach(() => {
  setTransport(null);
  document.body.innerHTML = "";
});

describe("folder prompt", () => {
  it("shows the title and resolves with the trimmed path on Open", async () => {
    const user = userEvent.setup();
    const result = promptForFolder("Choose a vault folder");
    const dialog = byTestId("folder-prompt")!;
    expect(dialog.getAttribute("role")).toBe("dialog");
    expect(dialog.querySelector("h2")?.textContent).toBe("Choose a vault folder");
    const input = byTestId("folder-prompt-input") as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    expect(input.placeholder).toBe("/home/you/Notes");

    await user.type(input, "  /home/ada/Acme Vault  ");
    await user.click(byTestId("folder-prompt-ok")!);
    await expect(result).resolves.toBe("/home/ada/Acme Vault");
    expect(byTestId("folder-prompt")).toBeNull();
  });

  const endings: [string, string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>, string | null][] = [
    ["Enter", "/srv/notes", (user) => user.keyboard("{Enter}"), "/srv/notes"],
    ["Escape", "/srv/notes", (user) => user.keyboard("{Escape}"), null],
    ["Cancel", "/srv/notes", (user) => user.click(byTestId("folder-prompt-cancel")!), null],
    ["Open with only blanks", "   ", (user) => user.click(byTestId("folder-prompt-ok")!), null],
    ["a click beside the dialog", "/srv/notes", (user) => user.click(byTestId("folder-prompt")!), null],
  ];

  it.each(endings)("ends on %s", async (_case, typed, end, expected) => {
    const user = userEvent.setup();
    const result = promptForFolder("Open vault");
    await user.type(byTestId("folder-prompt-input")!, typed);
    await end(user);
    await expect(result).resolves.toBe(expected);
    expect(byTestId("folder-prompt")).toBeNull();
  });

  it("shows the title as text, never as markup", async () => {
    const result = promptForFolder('<img src=x onerror="alert(1)">');
    expect(byTestId("folder-prompt")!.querySelector("img")).toBeNull();
    expect(byTestId("folder-prompt")!.querySelector("h2")!.textContent).toBe('<img src=x onerror="alert(1)">');
    byTestId("folder-prompt-cancel")!.click();
    await result;
  });

  it("cancels an open prompt when another one starts, leaving one on screen", async () => {
    const first = promptForFolder("First");
    const second = promptForFolder("Second");
    await expect(first).resolves.toBeNull();
    expect(document.querySelectorAll('[data-testid="folder-prompt"]')).toHaveLength(1);
    byTestId("folder-prompt-cancel")!.click();
    await expect(second).resolves.toBeNull();
  });

  it("returns focus to where it was", async () => {
    const button = document.createElement("button");
    document.body.append(button);
    button.focus();
    const result = promptForFolder("Open vault");
    byTestId("folder-prompt-cancel")!.click();
    await result;
    expect(document.activeElement).toBe(button);
  });

  it("is what pickFolder shows in browser mode, without asking the server", async () => {
    const fetchMock = vi.fn();
    setTransport(httpTransport({ fetch: fetchMock, token: () => "t" }));
    const user = userEvent.setup();
    const result = pickFolder("Add a vault");
    expect(byTestId("folder-prompt")!.textContent).toContain("Add a vault");
    await user.type(byTestId("folder-prompt-input")!, "/home/ada/Notes{Enter}");
    await expect(result).resolves.toBe("/home/ada/Notes");
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
