import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { SECURITY_READY_EVENT, getSettings, useLatestRun, type ThemePalette } from "../../api";
import { onWindowEvents } from "../../platform";
import { DEFAULT_THEME, applyTheme, overlayTheme, readStoredTheme, storeTheme } from "./theme";

export interface ThemeContextValue {
  theme: ThemePalette;
  setTheme: (partial: Partial<ThemePalette>) => void;
  reset: () => void;
}

const ThemeContext = createContext<ThemeContextValue>({
  theme: DEFAULT_THEME,
  setTheme: () => {},
  reset: () => {},
});

export function ThemeProvider({ children }: { children?: ReactNode }) {
  const [theme, setPalette] = useState<ThemePalette>(readStoredTheme);

  useEffect(() => {
    applyTheme(theme);
    storeTheme(theme);
  }, [theme]);

  const { mounted } = useLatestRun();
  useEffect(() => {
    const loadFromSettings = () => {
      getSettings().then(
        (settings) => {
          if (mounted() && settings?.theme) setPalette(overlayTheme(settings.theme));
        },
        () => {
          // No server, a locked vault or any other failure keeps the palette shown now.
        },
      );
    };
    loadFromSettings();
    const stopListening = onWindowEvents([SECURITY_READY_EVENT], loadFromSettings);
    return stopListening;
  }, [mounted]);

  const setTheme = useCallback((partial: Partial<ThemePalette>) => {
    setPalette((current) => ({ ...current, ...partial }));
  }, []);
  const reset = useCallback(() => setPalette({ ...DEFAULT_THEME }), []);
  const value = useMemo(() => ({ theme, setTheme, reset }), [theme, setTheme, reset]);

  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  return useContext(ThemeContext);
}
