#pragma once
// A temporary folder of the test program, for files a test writes before a
// death test. The child of a death test ("threadsafe" style) runs its test
// again from the start and writes those files again; it finds the folder
// of the program that started it and writes under the same names there, so
// that it leaves nothing of its own behind. The folder goes when the
// program that made it ends.

#include <string>

// The folder, made on first use.
const std::string& TestTempFolder();

// `name` inside the folder.
std::string TestTempPath(const std::string& name);
