#pragma once
// The version checks that read the engine's extended attributes.

// The installed file's "KVT.FILENAME" begins with the first (length - 1)
// characters of `alternateName` (the entry's 13-byte field), without case.
// `value` gets what was read (null when absent), which the caller frees
// whatever the answer: the update writes it back after the replacement.
// An absent attribute, or an empty name, never matches.
bool NameAttributeMatches(const char* alternateName, const char* path, char** value);

// Both files carry a ".VERSION" of the form "component:order"; the parts,
// without leading blanks and trailing blanks, tabs, CR and LF, name the
// same component (without case), and the media file's order is not below
// the installed file's (a text comparison without case). A missing value,
// or one without a colon, on either side refuses the update.
bool VersionAttributeAllowsUpdate(const char* mediaPath, const char* path);
