// The application frame, in three parts: the chrome (providers, vault gate, shell, title bar and
// side bar), the shared archive widgets, and the page-snapshot store.
export * from "./chrome";
export * from "./widgets";
export * from "./snapshot";
