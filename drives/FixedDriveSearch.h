#pragma once
// Looking for a root-relative file on the eligible drives.

// `path` is a drive letter and a root-relative name ("C:\KVT$_SEL.000").
// Tries the eligible drives C to Z in place of its first character; on
// success the first character is the letter where the file was found, else
// the path is unchanged.
bool FindFileOnFixedDrive(char* path);
