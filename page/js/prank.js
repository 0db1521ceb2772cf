export const prank = { on: false };
