export async function pick(){return null}
