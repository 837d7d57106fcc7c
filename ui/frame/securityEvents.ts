// Window events between the providers. The request layer raises "velmora:locked" and
// "velmora:unauthorized"; the security provider raises "velmora:security-ready".
export const LOCKED_EVENT = "velmora:locked";
export const UNAUTHORIZED_EVENT = "velmora:unauthorized";
export const SECURITY_READY_EVENT = "velmora:security-ready";
