// The two brand images of the side bar, bundled from ui/assets/ so they ship in dist/.
const images = import.meta.glob<string>("../assets/*.png", { eager: true, query: "?url", import: "default" });

function imageNamed(fragment: string): string {
  const match = Object.entries(images).find(([path]) => path.toLowerCase().includes(fragment));
  return match ? match[1] : "";
}

export const APP_ICON_URL = imageNamed("icon");
export const LOGO_URL = imageNamed("logo");
