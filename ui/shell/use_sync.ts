// The shell's side of sync: builds the sync controller over the shell's state, turns
// sync moments into the controller's operations, and refreshes the status of a git
// vault whenever the active vault or the set of git vaults changes.
import { useCallback, useEffect, useEffectEvent, useMemo } from "react";
import {
  idleSyncPort,
  runSyncCall,
  syncCallFor,
  type SyncControllerFactory,
  type SyncHost,
  type SyncMoment,
} from "./sync_seam";
import type { VaultSession } from "./use_vault_session";

export interface SyncSession {
  /** Starts what the moment calls for (nothing outside a git vault); never fails. */
  syncMoment: (moment: SyncMoment) => void;
  /** The sync bar's mode switch; a failure is ignored. */
  toggleSyncMode: () => void;
}

export function useSync(
  createSyncController: SyncControllerFactory | undefined,
  session: Pick<VaultSession, "state" | "stateRef" | "dispatch">,
): SyncSession {
  const { stateRef, dispatch } = session;
  // Built once per factory; the controller reads the shell's state through the host.
  const port = useMemo(() => {
    if (!createSyncController) return idleSyncPort;
    const host: SyncHost = {
      current: () => {
        const st = stateRef.current;
        return { activeVault: st.activeVault, gitVaults: st.gitVaults, mode: st.syncMode, state: st.syncState };
      },
      setState: (update) => dispatch({ type: "sync-state", update }),
      setMode: (mode) => dispatch({ type: "sync-mode", mode }),
    };
    return createSyncController(host);
  }, [createSyncController, stateRef, dispatch]);

  const syncMoment = useCallback(
    (moment: SyncMoment) => {
      const st = stateRef.current;
      const call = syncCallFor(moment, { activeVault: st.activeVault, gitVaults: st.gitVaults, mode: st.syncMode });
      runSyncCall(port, call).catch(() => {});
    },
    [port, stateRef],
  );

  const toggleSyncMode = useCallback(() => {
    port.toggleSyncMode().catch(() => {});
  }, [port]);

  // The status of a git vault is refreshed whenever the active vault or the git set
  // changes (and only then: a new controller does not by itself start a refresh).
  const { activeVault, gitVaults } = session.state;
  const vaultChanged = useEffectEvent(() => syncMoment({ kind: "vault-changed" }));
  useEffect(() => {
    vaultChanged();
  }, [activeVault, gitVaults]);

  return { syncMoment, toggleSyncMode };
}
