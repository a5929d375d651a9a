// The subscription to the backend's "vault-changed" event for the open vault.
import { useEffect, useEffectEvent } from "react";
import { listen } from "../bridge/invoke";

/**
 * Calls `onChange` with the vault's path on every "vault-changed" while `vaultPath` is
 * not null. The subscription follows `vaultPath` only: `onChange` is read as it is when
 * an event arrives, so a handler that changes with every render (say, one that checks
 * whether the editor is open) neither drops nor reopens the event stream — events in
 * such a gap would be lost, and a browser-mode backend frees a closed stream only some
 * seconds later.
 */
export function useVaultEvents(vaultPath: string | null, onChange: (vaultPath: string) => void): void {
  const changed = useEffectEvent(onChange);
  useEffect(() => {
    if (vaultPath === null) return;
    let unsubscribe: (() => void) | null = null;
    let dropped = false;
    listen("vault-changed", () => changed(vaultPath)).then(
      (stop) => {
        if (dropped) stop();
        else unsubscribe = stop;
      },
      () => {},
    );
    return () => {
      dropped = true;
      unsubscribe?.();
    };
  }, [vaultPath]);
}
