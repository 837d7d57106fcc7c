// The Archivist (subsystem 8): its page, and the bubble that floats over every path.
export { ArchivistBubble } from "./ArchivistBubble";
export { ArchivistPage } from "./ArchivistPage";
