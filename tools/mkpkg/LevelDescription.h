#pragma once
// `tendrak-mkpkg level`: one SYSLEVEL file described by a person, in a
// small TOML file or in options, for a machine whose installed products
// have no level files yet (docs/tendrak-mkpkg.md).

#include "tools/mkpkg/LevelFileWriter.h"

#include <string>
#include <utility>
#include <vector>

struct LevelDescription {
    LevelTableFields level{};
    std::vector<std::string> directories{};
};

// One option as given: the key without its dashes ("title", "directory")
// and its text.
using LevelOption = std::pair<std::string, std::string>;

// The keys an option may name, each as in the description; `directory`
// may come more than once and stands for the list `directories`.
bool IsLevelOption(const std::string& key);

// Reads the description `text` of host file `file` (empty: none) and lays
// the options over it: an option replaces the description's key, and the
// `directory` options together replace its directories. On failure
// answers false and sets `error` to one line "FILE:LINE: KEY: what" for a
// fault of the description, or "--KEY: what" for one of an option.
bool ReadLevelDescription(const std::string& text, const std::string& file,
                          const std::vector<LevelOption>& options, LevelDescription* description,
                          std::string* error);

// The same with the description read from `file` (at most 1 MiB), or
// from the options alone when `file` is empty.
bool LoadLevelDescription(const std::string& file, const std::vector<LevelOption>& options,
                          LevelDescription* description, std::string* error);

// Writes the level file to the new host file `output`, whose name must be
// one the tool looks for (SYSLEVEL.*, 8.3); an existing file is never
// replaced. On failure sets `error`.
bool WriteDescribedLevelFile(const LevelDescription& description, const std::string& output,
                             std::string* error);
