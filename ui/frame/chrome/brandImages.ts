// The two brand images of the side bar, bundled so they ship with the document's assets.
import appIcon from "../../assets/velmora-icon-updated.png";
import logo from "../../assets/Velmora-logoplustext.png";

export const APP_ICON_URL: string = appIcon;
export const LOGO_URL: string = logo;
