// A bad manifest is refused with one line naming the file, the line and
// the key of the fault.

#include "tools/mkpkg/Manifest.h"

#include <gtest/gtest.h>

namespace {

// Lines 1 to 12: a valid manifest, to which each case adds or replaces.
const std::string head = R"(name = "Package"
level = "XR000001"
[[products]]
folder = "BASE"
title = "Base"
system-id = 0x1000
version = 0x13
component-id = "560100001"
level = "XR000002"
[[products.files]]
name = "KERNEL.SYS"
source = "files/kernel"
)";

// One bad manifest and the error it must cause. The text is a std::string because most cases are
// built by adding to the valid head.
struct Case {
    const char* what;
    std::string text;
    const char* where; // "LINE: KEY: " as the error must carry it
    const char* why;   // a part of what it says is wrong
};

const Case cases[] = {
    {"a syntax error", head + "pack = yes\n", "13: (syntax): ", ""},
    {"an unknown key", head + "colour = 1\n", "13: products[0].files[0].colour: ", "unknown key"},
    {"an unknown top-level key", "levels = 1\n" + head, "1: levels: ", "unknown key"},
    {"a level of seven characters",
     head + "[[products]]\nfolder = \"B\"\ntitle = \"T\"\n"
            "system-id = 1\nversion = 1\ncomponent-id = \"C\"\n"
            "level = \"XR00001\"\n",
     "19: products[1].level: ", "eight characters"},
    {"a name that is no 8.3 name", head + "[[products.files]]\nname = \"LONGNAME1.DLL\"\n",
     "14: products[0].files[1].name: ", "cannot be a file name on the target"},
    {"a name with a character no target name holds",
     head + "[[products.files]]\nname = \"A*B.DLL\"\n",
     "14: products[0].files[1].name: ", "cannot be a file name"},
    {"a media name with a blank", head + "media = \"K S.SYS\"\n",
     "13: products[0].files[0].media: ", "cannot be a file name"},
    {"a folder name that is no file name", head + "[[products]]\nfolder = \"FIX:1\"\n",
     "14: products[1].folder: ", "cannot be a file name"},
    {"a flag nobody knows", head + "flags = [\"CHECK_STAMP\", \"SHINY\"]\n",
     "13: products[0].files[0].flags[1]: ", "no flag"},
    {"an added file without the name it is added beside", head + "flags = [\"ADD_BESIDE\"]\n",
     "10: products[0].files[0].alternate: ", "is missing"},
    {"a version beyond its byte",
     head + "[[products]]\nfolder = \"B\"\ntitle = \"T\"\nsystem-id = 1\nversion = 0x100\n"
            "component-id = \"C\"\nlevel = \"XR000002\"\n",
     "17: products[1].version: ", "between 0 and 255"},
    {"a date with an offset", head + "date = 2024-05-01T10:30:00Z\n",
     "13: products[0].files[0].date: ", "local date"},
    {"a date before 1980", head + "date = 1979-12-31 10:30:00\n",
     "13: products[0].files[0].date: ", "1980"},
    {"machine bytes that are not three", head + "machine = [1, 2]\n",
     "13: products[0].files[0].machine: ", "model"},
    {"a user exit that is neither .cmd nor .exe",
     head + "[[products]]\nfolder = \"B\"\ntitle = \"T\"\nsystem-id = 1\nversion = 1\n"
            "component-id = \"C\"\nlevel = \"XR000002\"\nexit = \"exit.sh\"\n",
     "20: products[1].exit: ", ".cmd"},
    {"a product without files", R"(level = "XR000001"
[[products]]
folder = "BASE"
title = "Base"
system-id = 1
version = 1
component-id = "C"
level = "XR000002"
)",
     "2: products[0].files: ", "is missing"},
    {"no level", "name = \"P\"\n", "1: level: ", "is missing"},
    {"two products in one folder",
     head + "[[products]]\nfolder = \"base\"\ntitle = \"T\"\n"
            "system-id = 1\nversion = 1\ncomponent-id = \"C\"\n"
            "level = \"XR000002\"\n[[products.files]]\n"
            "name = \"A\"\nsource = \"a\"\n",
     "14: products[1].folder: ", "already another product's folder"},
    {"two files of one media name",
     head + "[[products.files]]\nname = \"K.SYS\"\n"
            "media = \"kernel.sys\"\nsource = \"k\"\n",
     "15: products[0].files[1].media: ", "already another file's media name"},
    {"a media name the product file takes", head + "media = \"KVT$PROD.001\"\n",
     "13: products[0].files[0].media: ", "product file"},
    {"a title longer than its field",
     head + "[[products]]\nfolder = \"B\"\ntitle = \"" + std::string(80, 'T') + "\"\n",
     "15: products[1].title: ", "longer than 79"},
    {"a revision of two digits",
     head + "[[products]]\nfolder = \"B\"\ntitle = \"T\"\n"
            "system-id = 1\nversion = 1\ncomponent-id = \"C\"\n"
            "level = \"XR000002\"\nrevision = 10\n",
     "20: products[1].revision: ", "between 0 and 9"},
};

// Several cases end right at the faulty value, as the title of 80 characters does, so that fault
// must be reported ahead of whatever the unfinished table still lacks. Names are compared without
// regard to case: folder "base" collides with "BASE", and media name "kernel.sys" with the one the
// first file takes from its name.
TEST(ManifestErrors, NameTheFileTheLineAndTheKey) {
    // The text is passed in directly, so this path is not opened; it appears in the error and
    // serves as the base for relative sources.
    const std::string file = "/pkg/manifest.toml";
    for (const Case& c : cases) {
        // New for each case, so nothing read or reported earlier can make a later check pass.
        PackageManifest manifest;
        std::string error;
        EXPECT_FALSE(ReadManifest(c.text, file, &manifest, &error)) << c.what;
        // Searching backwards from position 0 can match only at the very start, so the error must
        // begin with the file, the line and the key.
        EXPECT_EQ(error.rfind(file + ":" + c.where, 0), 0u) << c.what << ": " << error;
        // An empty reason is found in every string, so the syntax error case checks the place
        // alone and leaves the wording open.
        EXPECT_NE(error.find(c.why), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": one line";
    }
}

// Proves that the head is valid by itself, so the faults above come from what each case adds to
// it. It also fixes the values of keys that the head leaves out.
TEST(ManifestErrors, TheValidHeadReadsWithItsDefaults) {
    PackageManifest manifest;
    std::string error;
    ASSERT_TRUE(ReadManifest(head, "/pkg/manifest.toml", &manifest, &error)) << error;
    // Stops here if the product is missing, because the next line indexes into the list.
    ASSERT_EQ(manifest.products.size(), 1u);
    const ManifestFile& file = manifest.products[0].files[0];
    EXPECT_EQ(file.source, "/pkg/files/kernel") << "relative to the manifest's folder";
    // Without a media key the file keeps its own name on the diskette.
    EXPECT_EQ(file.mediaName, "KERNEL.SYS");
    EXPECT_FALSE(file.pack);
    // The date is optional and holds no value when the manifest gives none.
    EXPECT_FALSE(file.date);
    // Without a previous level of its own, the product takes its level, XR000002, and not the
    // package's XR000001.
    EXPECT_EQ(manifest.products[0].level.previousLevel, "XR000002");
}

} // namespace
