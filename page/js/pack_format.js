/* Theme pack format: the prefix of a theme value that names a pack. */

/** A theme value "pack:<id>" selects the installed pack <id>. */
export const PACK_PREFIX = 'pack:';
