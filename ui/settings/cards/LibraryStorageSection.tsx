import { FolderTree } from "lucide-react";
import { CommitInput, Field, SettingsCard } from "./SettingsCard";
import { OptionCard, OptionGrid } from "./OptionCard";
import { SettingsSwitch } from "./SettingsSwitch";
import { useSettingsPage } from "../hooks";
import { folderStrategyOptions, splitKnownContexts, toggleOf } from "../rules";

/** The folder dialog's client is a script of its own, loaded on the first "Browse". */
async function chooseFolder(defaultPath: string): Promise<string | null> {
  try {
    const { pickFolder } = await import("../../platform/folderDialog");
    return await pickFolder(defaultPath);
  } catch {
    return null;
  }
}

export function LibraryStorageSection() {
  const { settings, save, libraryRoot, knownContexts } = useSettingsPage();
  const library = settings.library;

  const browseLibraryRoot = async () => {
    const path = await chooseFolder(libraryRoot.text || settings.frameworks_root);
    if (typeof path !== "string") return;
    libraryRoot.setText(path);
    await save({ frameworks_root: path });
  };

  return (
    <SettingsCard
      title="Library Storage"
      description="Choose where the archive lives and how new assets are sorted when they cross intake."
    >
      <Field label="Library root">
        <div className="flex gap-2">
          <input
            ref={libraryRoot.ref}
            className="input flex-1"
            value={libraryRoot.text}
            placeholder="C:\Archive\Velmora"
            onChange={(event) => libraryRoot.setText(event.target.value)}
            onBlur={(event) => void save({ frameworks_root: event.target.value })}
          />
          <button type="button" className="btn-ghost" onClick={() => void browseLibraryRoot()}>
            <FolderTree aria-hidden className="h-3.5 w-3.5" />
            Browse
          </button>
        </div>
      </Field>
      <div>
        <span className="label">Folder strategy</span>
        <OptionGrid>
          {folderStrategyOptions.map((option) => (
            <OptionCard
              key={option.value}
              label={option.label}
              description={option.description}
              selected={library.folder_strategy === option.value}
              onSelect={() => void save({ library: { folder_strategy: option.value } })}
            />
          ))}
        </OptionGrid>
      </div>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        <Field label="Inbox folder">
          <CommitInput
            initial={library.inbox_folder}
            placeholder="_inbox"
            onCommit={(inbox_folder) => void save({ library: { inbox_folder } })}
          />
        </Field>
        <Field label="Known contexts">
          <input
            ref={knownContexts.ref}
            className="input"
            value={knownContexts.text}
            placeholder="research, projects, media library"
            onChange={(event) => knownContexts.setText(event.target.value)}
            onBlur={(event) => void save({ library: { known_contexts: splitKnownContexts(event.target.value) } })}
          />
        </Field>
      </div>
      <SettingsSwitch
        label="Let the archive infer folders from file context when no override is provided"
        checked={library.allow_inferred_folders}
        onToggle={() => void save(toggleOf("library", "allow_inferred_folders"))}
      />
    </SettingsCard>
  );
}
