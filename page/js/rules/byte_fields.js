// Fields of binary headers, read from a byte array at an index: big-endian
// numbers and four-character codes. The caller checks the bytes are there.
// No DOM here.

export function u16be(b, i) {
  return (b[i] << 8) | b[i + 1];
}

export function u32be(b, i) {
  return ((b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]) >>> 0;
}

export function fourcc(b, i) {
  return String.fromCharCode(b[i], b[i + 1], b[i + 2], b[i + 3]);
}
