// Base64 text to bytes: the pictures and sounds the page carries or is given
// arrive as base64 in data URLs. No DOM here.

/** The bytes of a base64 text (standard alphabet); throws as atob does for a
 * text that is not base64. */
export function base64Bytes(text) {
  const bin = atob(text);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}
