// Gives the two connector cards their shared state and keeps one hidden OAuth file chooser per
// connector.
import type { ReactNode } from "react";
import { CONNECTOR_IDS, type ConnectorId } from "../../api";
import { ConnectorsContext, useConnectors, type ConnectorsValue } from "./useConnectors";

function OAuthFileChooser({ id, connectors }: { id: ConnectorId; connectors: ConnectorsValue }) {
  return (
    <input
      ref={(input) => connectors.registerChooser(id, input)}
      type="file"
      accept="application/json,.json"
      hidden
      data-testid={`oauth-file-${id}`}
      onChange={(event) => {
        const chooser = event.currentTarget;
        const file = chooser.files?.[0];
        // Reset at once, so picking the same file again runs the import again.
        chooser.value = "";
        if (file) void connectors.importOAuthJson(id, file);
      }}
    />
  );
}

export function ConnectorsProvider({ children }: { children: ReactNode }) {
  const connectors = useConnectors();
  return (
    <ConnectorsContext.Provider value={connectors}>
      {CONNECTOR_IDS.map((id) => (
        <OAuthFileChooser key={id} id={id} connectors={connectors} />
      ))}
      {children}
    </ConnectorsContext.Provider>
  );
}
