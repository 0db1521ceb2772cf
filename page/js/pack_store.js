/* Installed theme packs, by id. */

/** Installed packs by id (no prototype), each with its pictures as addresses
 * the page can show (data: or blob:). */
export const customThemes = Object.create(null);
