// The Semantic atlas: the two drawn views of the archive.
export { KnowledgeConstellationPage } from "./KnowledgeConstellationPage";
export { SemanticAtlasPage } from "./SemanticAtlasPage";
