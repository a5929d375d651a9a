// A handle bound to the active vault's root: the shell makes one per active vault and
// reads, writes and fetches images through it.

import { commandApi } from "./commands";
import type { Note } from "./types";

export class VaultHandle {
  readonly root: string;

  constructor(root: string) {
    this.root = root;
  }

  load(): Promise<Note[]> {
    return commandApi.loadVault(this.root);
  }

  read(absPath: string): Promise<string> {
    return commandApi.readNote(absPath);
  }

  write(absPath: string, content: string): Promise<null> {
    return commandApi.writeNote(absPath, content);
  }

  // An image source (a data: URL) for a reference written in a note of this vault.
  asset(target: string): Promise<string> {
    return commandApi.readAsset(this.root, target);
  }
}
